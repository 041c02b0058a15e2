#pragma once
// A per-user store shaped like the registry: keys are backslash paths under
// HKEY_CURRENT_USER (HKEY_CLASSES_ROOT is its SOFTWARE\Classes, as per-user
// registration has it), each holding named values (the name "" is the key's
// default value) of text or 32-bit numbers. Key and value names compare
// without regard to ASCII case.
//
// The process's store is an INI file, registry.ini, in $SLATIX_REGISTRY_DIR
// or else $XDG_CONFIG_HOME/slatix (~/.config/slatix). Writes go through a lock
// file and an atomic rename, so separate processes may register at once.
// Lookups are answered from the keys last read, for as long as the file keeps
// the device, inode, size and change times it had then; a file whose
// timestamps are too recent to tell a change apart is read again.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace slatix {

using RegValue = std::variant<std::string, std::uint32_t>;  // REG_SZ (UTF-8) or REG_DWORD

class RegistryStore
{
public:
    virtual ~RegistryStore() = default;
    virtual std::optional<RegValue> GetValue(std::string_view key, std::string_view name) const = 0;
    // Creates the key (and its parents) when missing. False when the store cannot be written.
    virtual bool SetValue(std::string_view key, std::string_view name, const RegValue& value) = 0;
    virtual bool CreateKey(std::string_view key) = 0;
    // Removes the key, its values and every key below it; true also when it was not there.
    virtual bool DeleteKey(std::string_view key) = 0;
    virtual bool KeyExists(std::string_view key) const = 0;
    // Names (last path element) of the keys directly below.
    virtual std::vector<std::string> SubKeys(std::string_view key) const = 0;

    std::optional<std::string> GetString(std::string_view key, std::string_view name = {}) const;
    std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name = {}) const;
};

// "HKCR\x", "HKEY_CLASSES_ROOT\x" → "HKEY_CURRENT_USER\SOFTWARE\Classes\x";
// "HKCU\x" → "HKEY_CURRENT_USER\x"; a path without a root is taken as under
// HKEY_CURRENT_USER. Repeated and trailing backslashes go.
std::string CanonicalKey(std::string_view key);

// Changes that land within this span of the time the file was last written may
// leave its timestamps as they were (coarse file system clocks), so a file
// written more recently than this is not trusted to be unchanged.
constexpr std::chrono::seconds kRegistryRacyWindow{2};

// Thread-safe: lookups and writes may come from any thread.
class IniRegistryStore final : public RegistryStore
{
public:
    explicit IniRegistryStore(std::string path, std::chrono::nanoseconds racyWindow = kRegistryRacyWindow);
    ~IniRegistryStore() override;
    IniRegistryStore(const IniRegistryStore&) = delete;
    IniRegistryStore& operator=(const IniRegistryStore&) = delete;
    const std::string& Path() const { return m_path; }
    // How many times the file has been read for lookups.
    std::uint64_t FileReads() const;

    std::optional<RegValue> GetValue(std::string_view key, std::string_view name) const override;
    bool SetValue(std::string_view key, std::string_view name, const RegValue& value) override;
    bool CreateKey(std::string_view key) override;
    bool DeleteKey(std::string_view key) override;
    bool KeyExists(std::string_view key) const override;
    std::vector<std::string> SubKeys(std::string_view key) const override;

private:
    struct Snapshot;
    // The keys as the file holds them now: the last reading while the file is
    // unchanged, else a new one. Shared, so a lookup keeps its keys while
    // another thread reads the file again.
    std::shared_ptr<const Snapshot> snapshot() const;
    void forget();

    std::string m_path;
    std::chrono::nanoseconds m_racyWindow;
    mutable std::mutex m_cacheMutex;
    mutable std::shared_ptr<const Snapshot> m_snapshot;  // guarded by m_cacheMutex
    mutable std::uint64_t m_reads = 0;                   // guarded by m_cacheMutex
};

// registry.ini in the folder named above, read from the environment now.
std::string DefaultRegistryPath();

// The process's store: a ScopedRegistry's while one is alive, else the INI
// store at DefaultRegistryPath() (followed if the environment changes).
RegistryStore& Registry();

class ScopedRegistry
{
public:
    explicit ScopedRegistry(RegistryStore& store);
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    RegistryStore* m_previous;
};

}  // namespace slatix
