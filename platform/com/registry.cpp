/*
 * Keeps the registry as a text file: bracketed key lines, each followed by name=value lines, where
 * a value is a quoted string or dword:hex and @ stands for the default value. Every key is stored
 * by its full canonical path under HKEY_CURRENT_USER, and key and value names match without regard
 * to ASCII case. Writes go through Modify: it locks a sibling .lock file, rereads the file,
 * applies the edit, writes a temporary file and renames it over the original. Reads use a cached
 * snapshot, which is reused only while the file's stamp is unchanged and old enough to trust.
 * Registry() hands out one store per path unless a ScopedRegistry has installed another.
 */
#include "platform/com/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace slatix {
namespace {

constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";
// HKCR names are mapped under the per-user Classes key, so class registrations stay per-user.
constexpr std::string_view kClasses = "HKEY_CURRENT_USER\\SOFTWARE\\Classes";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Compares byte by byte and folds only ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// name is a canonical full path; values keep their file order, and the default value has the empty
// name.
struct Key
{
    std::string name;
    std::vector<std::pair<std::string, RegValue>> values;
};

using Keys = std::vector<Key>;

// A linear scan that returns the first key matching in any case.
Key* FindKey(Keys& keys, std::string_view name)
{
    for (Key& k : keys) {
        if (EqualNoCase(k.name, name)) return &k;
    }
    return nullptr;
}

const Key* FindKey(const Keys& keys, std::string_view name) { return FindKey(const_cast<Keys&>(keys), name); }

std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes get a backslash in front and a newline becomes \n, for example
        // a"b is written as "a\"b". Every other byte, carriage return included, passes through
        // unchanged.
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Reads a quoted token at pos; false when the line is not well formed.
bool Unquote(const std::string& line, std::size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') return true;
        if (c == '\\' && pos < line.size()) {
            const char e = line[pos++];
            out.push_back(e == 'n' ? '\n' : e);
            continue;
        }
        out.push_back(c);
    }
    // With no closing quote the token fails, and Parse skips the whole line.
    return false;
}

Keys Parse(std::istream& in)
{
    Keys keys;
    Key* current = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        // CRLF line endings are accepted.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::size_t end = line.rfind(']');
            // A header with no closing bracket leaves no current key, so value lines are dropped
            // until the next good header.
            if (end == std::string::npos || end < 1) {
                current = nullptr;
                continue;
            }
            // Headers are canonicalised, so a repeated key in any spelling, such as [HKCR\A] after
            // [HKEY_CURRENT_USER\SOFTWARE\Classes\A], adds to the same key instead of creating a
            // second one.
            const std::string name = CanonicalKey(std::string_view(line).substr(1, end - 1));
            current = FindKey(keys, name);
            if (!current) {
                keys.push_back({name, {}});
                current = &keys.back();
            }
            continue;
        }
        if (!current) continue;
        std::size_t pos = 0;
        std::string name;
        if (line[0] == '@') {
            pos = 1;
        } else if (!Unquote(line, pos, name)) {
            continue;
        }
        // The = must follow the name directly; a line with spaces around it is skipped.
        if (pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        RegValue value;
        if (line.compare(pos, 6, "dword:") == 0) {
            // The digits are read as hex, for example dword:0000001f gives 31.
            value = std::uint32_t(std::strtoul(line.c_str() + pos + 6, nullptr, 16));
        } else {
            std::string text;
            if (!Unquote(line, pos, text)) continue;
            value = std::move(text);
        }
        bool replaced = false;
        // A later line with the same name overwrites the earlier value but keeps its position in
        // the key.
        for (auto& [n, v] : current->values) {
            if (EqualNoCase(n, name)) {
                v = value;
                replaced = true;
            }
        }
        if (!replaced) current->values.emplace_back(std::move(name), std::move(value));
    }
    return keys;
}

std::string Serialize(const Keys& keys)
{
    std::ostringstream out;
    // The comment line is written on every save, and Parse skips it as a ; line.
    out << "; Per-user registrations of the Slatix components.\n";
    for (const Key& k : keys) {
        out << "\n[" << k.name << "]\n";
        for (const auto& [name, value] : k.values) {
            out << (name.empty() ? std::string("@") : Quote(name)) << '=';
            if (const auto* s = std::get_if<std::string>(&value)) {
                out << Quote(*s);
            } else {
                char hex[16];
                // Dwords are always written as eight lower-case hex digits, for example 31 becomes
                // dword:0000001f.
                std::snprintf(hex, sizeof hex, "%08x", unsigned(std::get<std::uint32_t>(value)));
                out << "dword:" << hex;
            }
            out << '\n';
        }
    }
    return out.str();
}

// What tells one version of the file from another without reading it. A
// replacement by rename brings another inode (or, when the number is reused, a
// change time of its own); an edit in place moves the modification time.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp Of(const struct stat& st)
    {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The stamp of the file now; a file that cannot be looked at counts as
// missing, as Load then finds it.
FileStamp StampOf(const std::string& path)
{
    struct stat st
    {
    };
    // Any stat failure gives the default stamp, and two default stamps compare equal.
    if (::stat(path.c_str(), &st) != 0) return {};
    return FileStamp::Of(st);
}

// Whether a later change could leave this stamp as it is: timestamps that are
// not yet safely in the past might be given again to the next write.
bool Racy(const FileStamp& stamp, std::chrono::nanoseconds window)
{
    // A missing file is never racy, so an empty snapshot of it is trusted until the file appears
    // and changes the stamp's exists field.
    if (!stamp.exists) return false;
    const auto ns = [](const timespec& t) {
        return std::chrono::nanoseconds(std::chrono::seconds(t.tv_sec)) + std::chrono::nanoseconds(t.tv_nsec);
    };
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Uses the later of the modification and change times. For example, with a 1 s window, a file
    // last touched 0.4 s ago is racy and is reread on the next access; after 1.5 s its stamp is
    // trusted.
    return ns(now) - std::max(ns(stamp.modified), ns(stamp.changed)) < window;
}

// Reads the file and says which version of it was read (the stamp is taken
// from the open file, so a rename in between cannot pair old keys with a new
// stamp).
Keys Load(const std::string& path, FileStamp* stamp = nullptr)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened reads as no keys, and *stamp is left as the caller set it.
    if (fd < 0) return {};
    struct stat st
    {
    };
    std::string text;
    // If fstat fails, nothing is read, so the result is an empty key set.
    if (::fstat(fd, &st) == 0) {
        if (stamp) *stamp = FileStamp::Of(st);
        char buffer[8192];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // An interrupted read is retried; any other error ends the read with whatever text
            // came before it.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    std::istringstream in(std::move(text));
    return Parse(in);
}

// Holds an exclusive lock on path + ".lock" for a read-modify-write.
class WriteLock
{
public:
    explicit WriteLock(const std::string& path)
    {
        // The lock file is created with mode 0600 and never removed; the lock lasts as long as the
        // descriptor stays open.
        m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // flock blocks until every other holder releases the lock. If it fails, Held() is false
        // and Modify gives up.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~WriteLock()
    {
        // Closing the descriptor releases the flock.
        if (m_fd >= 0) ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool Save(const std::string& path, const Keys& keys)
{
    // The fixed temporary name depends on Modify's lock so that two writers never share it. The
    // rename replaces the file in one step, so readers see either the old file or the new one.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << Serialize(keys);
        out.flush();
        // A failed write or flush returns before the rename, so the existing file is left
        // untouched.
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

// Runs edit on the file's keys under the lock and saves the result.
template <typename Edit>
bool Modify(const std::string& path, Edit edit)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The folder is created so the lock file can be opened. Errors are ignored here and show up as
    // a lock that is not held.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    WriteLock lock(path);
    if (!lock.Held()) return false;
    // The file is reread under the lock rather than taken from a snapshot, so changes made by
    // other processes since the last read are kept.
    Keys keys = Load(path);
    // An edit that reports no change skips the write and still counts as success.
    if (!edit(keys)) return true;  // nothing changed
    return Save(path, keys);
}

// Walks each separator from the left. For example, HKEY_CURRENT_USER\SOFTWARE\Classes\CLSID adds
// HKEY_CURRENT_USER, then ...\SOFTWARE, then ...\SOFTWARE\Classes, then the full key, each only if
// missing. New keys are appended at the end of the list.
void EnsureKey(Keys& keys, const std::string& key)
{
    // Parents exist as keys of their own, as the registry has them.
    std::size_t pos = 0;
    while (true) {
        pos = key.find('\\', pos + 1);
        const std::string part = key.substr(0, pos);
        if (!FindKey(keys, part)) keys.push_back({part, {}});
        if (pos == std::string::npos) break;
    }
}

bool IsBelow(std::string_view key, std::string_view parent)
{
    // HKCU\A\B is below HKCU\A, but HKCU\AB is not, and a key is not below itself: the separator
    // must come right after the prefix.
    return key.size() > parent.size() + 1 && StartsWithNoCase(key, parent) && key[parent.size()] == '\\';
}

}  // namespace

// Turns slashes into backslashes, drops repeated, leading and trailing separators, and expands the
// root. For example, hkcr/CLSID//Foo/ becomes HKEY_CURRENT_USER\SOFTWARE\Classes\CLSID\Foo. A path
// with no known root goes under HKEY_CURRENT_USER, so Software\App becomes
// HKEY_CURRENT_USER\Software\App, and an empty key becomes HKEY_CURRENT_USER.
std::string CanonicalKey(std::string_view key)
{
    std::string cleaned;
    for (char c : key) {
        if (c == '/') c = '\\';
        if (c == '\\' && (cleaned.empty() || cleaned.back() == '\\')) continue;
        cleaned.push_back(c);
    }
    while (!cleaned.empty() && cleaned.back() == '\\') cleaned.pop_back();
    const std::size_t slash = cleaned.find('\\');
    const std::string root = cleaned.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : cleaned.substr(slash);
    if (EqualNoCase(root, "HKCR") || EqualNoCase(root, "HKEY_CLASSES_ROOT")) return std::string(kClasses) + rest;
    if (EqualNoCase(root, "HKCU") || EqualNoCase(root, kCurrentUser)) return std::string(kCurrentUser) + rest;
    if (cleaned.empty()) return std::string(kCurrentUser);
    return std::string(kCurrentUser) + "\\" + cleaned;
}

std::optional<std::string> RegistryStore::GetString(std::string_view key, std::string_view name) const
{
    const auto v = GetValue(key, name);
    if (!v) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&*v)) return *s;
    // A dword is given back as decimal text, for example 0x1f gives "31"; GetDword, on the other
    // hand, gives nothing for a string value.
    return std::to_string(std::get<std::uint32_t>(*v));
}

std::optional<std::uint32_t> RegistryStore::GetDword(std::string_view key, std::string_view name) const
{
    const auto v = GetValue(key, name);
    if (!v) return std::nullopt;
    if (const auto* d = std::get_if<std::uint32_t>(&*v)) return *d;
    return std::nullopt;
}

struct IniRegistryStore::Snapshot
{
    Keys keys;
    FileStamp stamp;
    bool trusted = false;  // the stamp alone can tell a later change
};

IniRegistryStore::IniRegistryStore(std::string path, std::chrono::nanoseconds racyWindow)
    : m_path(std::move(path)), m_racyWindow(racyWindow)
{
}

IniRegistryStore::~IniRegistryStore() = default;

std::shared_ptr<const IniRegistryStore::Snapshot> IniRegistryStore::snapshot() const
{
    std::lock_guard lock(m_cacheMutex);
    // A cache hit costs one stat call; an untrusted snapshot is never reused.
    if (m_snapshot && m_snapshot->trusted && StampOf(m_path) == m_snapshot->stamp) return m_snapshot;
    auto fresh = std::make_shared<Snapshot>();
    fresh->keys = Load(m_path, &fresh->stamp);
    // A snapshot read while its timestamps are still racy serves only this call, and the next
    // access reads the file again.
    fresh->trusted = !Racy(fresh->stamp, m_racyWindow);
    // Counts file loads only, not cache hits; FileReads reports this count.
    ++m_reads;
    m_snapshot = std::move(fresh);
    // Handing out a shared_ptr lets a caller keep using its snapshot after another thread replaces
    // the cached one.
    return m_snapshot;
}

void IniRegistryStore::forget()
{
    std::lock_guard lock(m_cacheMutex);
    m_snapshot.reset();
}

std::uint64_t IniRegistryStore::FileReads() const
{
    std::lock_guard lock(m_cacheMutex);
    return m_reads;
}

std::optional<RegValue> IniRegistryStore::GetValue(std::string_view key, std::string_view name) const
{
    const auto snap = snapshot();
    const Key* k = FindKey(snap->keys, CanonicalKey(key));
    if (!k) return std::nullopt;
    for (const auto& [n, v] : k->values) {
        if (EqualNoCase(n, name)) return v;
    }
    return std::nullopt;
}

bool IniRegistryStore::SetValue(std::string_view key, std::string_view name, const RegValue& value)
{
    const std::string canonical = CanonicalKey(key);
    const bool saved = Modify(m_path, [&](Keys& keys) {
        // Creates the key's missing parents along with the key, so FindKey below always finds it.
        EnsureKey(keys, canonical);
        Key* k = FindKey(keys, canonical);
        for (auto& [n, v] : k->values) {
            if (EqualNoCase(n, name)) {
                v = value;
                return true;
            }
        }
        // A new value is added after the key's existing values.
        k->values.emplace_back(std::string(name), value);
        return true;
    });
    // Our own write leaves a new file behind; nothing read before it stays.
    forget();
    return saved;
}

bool IniRegistryStore::CreateKey(std::string_view key)
{
    const std::string canonical = CanonicalKey(key);
    const bool saved = Modify(m_path, [&](Keys& keys) {
        // An existing key needs no write; the answer is still true.
        if (FindKey(keys, canonical)) return false;
        EnsureKey(keys, canonical);
        return true;
    });
    // Our own write leaves a new file behind; nothing read before it stays.
    forget();
    return saved;
}

bool IniRegistryStore::DeleteKey(std::string_view key)
{
    const std::string canonical = CanonicalKey(key);
    // The existence check uses the cached snapshot; a key not found there returns true without
    // taking the lock or writing.
    if (!KeyExists(canonical)) return true;
    const bool saved = Modify(m_path, [&](Keys& keys) {
        const auto before = keys.size();
        // Removes the key and every key below it. For example, deleting ...\CLSID\X also removes
        // ...\CLSID\X\InprocServer32 but not ...\CLSID\XY.
        std::erase_if(keys, [&](const Key& k) { return EqualNoCase(k.name, canonical) || IsBelow(k.name, canonical); });
        return keys.size() != before;
    });
    // Our own write leaves a new file behind; nothing read before it stays.
    forget();
    return saved;
}

bool IniRegistryStore::KeyExists(std::string_view key) const
{
    return FindKey(snapshot()->keys, CanonicalKey(key)) != nullptr;
}

std::vector<std::string> IniRegistryStore::SubKeys(std::string_view key) const
{
    const std::string canonical = CanonicalKey(key);
    std::vector<std::string> out;
    const auto snap = snapshot();
    for (const Key& k : snap->keys) {
        if (!IsBelow(k.name, canonical)) continue;
        const std::string_view rest = std::string_view(k.name).substr(canonical.size() + 1);
        // Only direct children are listed. Because EnsureKey writes every parent as a key of its
        // own, a child still shows up when only deeper keys under it were set.
        if (rest.find('\\') == std::string_view::npos) out.emplace_back(rest);
    }
    return out;
}

std::string DefaultRegistryPath()
{
    std::filesystem::path folder;
    // The lookup order is SLATIX_REGISTRY_DIR, then XDG_CONFIG_HOME/slatix, then
    // HOME/.config/slatix, then the system temporary folder; empty variables are skipped.
    if (const char* dir = std::getenv("SLATIX_REGISTRY_DIR"); dir && *dir) {
        folder = dir;
    } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        folder = std::filesystem::path(config) / "slatix";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::filesystem::path(home) / ".config" / "slatix";
    } else {
        folder = std::filesystem::temp_directory_path() / "slatix";
    }
    return (folder / "registry.ini").string();
}

namespace {
std::mutex g_storeMutex;
RegistryStore* g_scoped = nullptr;  // guarded by g_storeMutex
// One store per path ever used, so a reference handed out stays valid.
std::vector<std::unique_ptr<IniRegistryStore>> g_stores;  // guarded by g_storeMutex
}  // namespace

RegistryStore& Registry()
{
    std::lock_guard lock(g_storeMutex);
    // An installed scoped store answers every caller until its ScopedRegistry is destroyed.
    if (g_scoped) return *g_scoped;
    const std::string path = DefaultRegistryPath();
    for (const auto& store : g_stores) {
        // Stores are never removed, so if the environment later gives another path, references
        // handed out for the old path stay valid.
        if (store->Path() == path) return *store;
    }
    // The store is created on first use for a path; its file is read lazily, on the first call
    // that needs it.
    g_stores.push_back(std::make_unique<IniRegistryStore>(path));
    return *g_stores.back();
}

ScopedRegistry::ScopedRegistry(RegistryStore& store)
{
    std::lock_guard lock(g_storeMutex);
    // Scopes nest: each one restores the store it replaced, so they must be destroyed in the
    // reverse order of creation.
    m_previous = g_scoped;
    g_scoped = &store;
}

ScopedRegistry::~ScopedRegistry()
{
    std::lock_guard lock(g_storeMutex);
    g_scoped = m_previous;
}

}  // namespace slatix
