/*
 * Exercises the object layer that mirrors COM and Automation: GUID text forms, Variant coercion,
 * DispatchTable name lookup and invocation, EventSource connections, the INI-file registry store,
 * and a component library that registers, creates and unregisters a class. Registry and runtime
 * tests go through RegistryFolder. It points SLATIX_REGISTRY_DIR at a fresh folder, so the global
 * Registry() used by the runtime and by the loaded library writes there. The runtime tests load
 * the library named by SLATIX_TEST_SERVER and drive its counter object through DispatchDriver.
 * They check that the module lock follows the live objects.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace slatix {
namespace {

// The same class and event ids are built into the loaded component library, so the two sides meet
// only through these values.
constexpr CLSID kCounter = MakeGuid("{5D0A4E61-7C1B-4B8E-9E57-2F7A6C3B9D10}");
constexpr IID kCounterEvents = MakeGuid("{5D0A4E62-7C1B-4B8E-9E57-2F7A6C3B9D10}");

// A registry folder of its own for each test, through the environment, so the
// test library (which has its own copy of the object layer) sees it too.
class RegistryFolder
{
public:
    RegistryFolder()
    {
        // Process id plus a per-process counter keeps folders apart between tests and between test
        // processes running at once.
        m_dir = std::filesystem::temp_directory_path() /
                ("slatix-com-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
        // Clears anything left by an earlier run that had the same process id.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ::setenv("SLATIX_REGISTRY_DIR", m_dir.c_str(), 1);
    }
    // The variable is unset before the folder is deleted, so a later test does not inherit a path
    // to a removed folder.
    ~RegistryFolder()
    {
        ::unsetenv("SLATIX_REGISTRY_DIR");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path File() const { return m_dir / "registry.ini"; }

private:
    // Never reset, so every folder made in one process gets a new suffix.
    static inline int s_counter = 0;
    std::filesystem::path m_dir;
};

TEST(Guid, ParsesAndFormatsTheRegistryForm)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // Rejected forms: a last group one digit short, a missing closing brace, an underscore as
    // separator, a non-hex digit, and empty text.
    const Case cases[] = {
        {"{DF24682E-4D10-4C64-9784-5CDDFFEB2B80}", true},
        {"df24682e-4d10-4c64-9784-5cddffeb2b80", true},
        {"{DF24682E-4D10-4C64-9784-5CDDFFEB2B8}", false},
        {"{DF24682E-4D10-4C64-9784-5CDDFFEB2B80", false},
        {"{DF24682E_4D10-4C64-9784-5CDDFFEB2B80}", false},
        {"{DF24682G-4D10-4C64-9784-5CDDFFEB2B80}", false},
        {"", false},
    };
    // Every accepted form, with or without braces and in either case, formats back to the same
    // upper-case braced text.
    for (const Case& c : cases) {
        const auto g = GuidFromString(c.text);
        EXPECT_EQ(g.has_value(), c.valid) << c.text;
        if (g) {
            EXPECT_EQ(GuidToString(*g), "{DF24682E-4D10-4C64-9784-5CDDFFEB2B80}");
        }
    }
    // MakeGuid works at compile time. Data1 takes the first group as a number, and Data4 takes the
    // last eight bytes in text order, C0 first and 46 last.
    constexpr GUID g = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(g.Data1, 0x00020400u);
    EXPECT_EQ(g.Data4[0], 0xC0);
    EXPECT_EQ(g.Data4[7], 0x46);
}

TEST(Variant, CoercesAsAutomationDoes)
{
    struct Case
    {
        Variant from;
        VARTYPE to;
        HRESULT hr;
        Variant expected;
    };
    std::int32_t referenced = 42;
    const ComPtr<EventSink> object = EventSink::Create();
    const Variant held = Variant::Object(ComPtr<IUnknown>(object.Get()));
    // A failed coercion leaves the value as it was, since each failing case expects its input
    // back. Text is trimmed before parsing (" 123 " gives 123), but empty text fails. An empty
    // Variant becomes 0, true becomes -1, and a by-reference long is read through its pointer.
    const Case cases[] = {
        {Variant::Short(-7), VT_I4, S_OK, Variant::Long(-7)},
        {Variant::Long(70000), VT_I2, DISP_E_TYPEMISMATCH, Variant::Long(70000)},
        {Variant::Long(-32768), VT_I2, S_OK, Variant::Short(-32768)},
        {Variant::Bstr(u" 123 "), VT_I4, S_OK, Variant::Long(123)},
        {Variant::Bstr(u"12x"), VT_I4, DISP_E_TYPEMISMATCH, Variant::Bstr(u"12x")},
        {Variant::Bstr(u""), VT_I4, DISP_E_TYPEMISMATCH, Variant::Bstr(u"")},
        {Variant::Long(-5), VT_BSTR, S_OK, Variant::Bstr(u"-5")},
        {Variant::Bool(true), VT_I4, S_OK, Variant::Long(-1)},
        {Variant(), VT_I4, S_OK, Variant::Long(0)},
        {Variant::LongRef(&referenced), VT_I4, S_OK, Variant::Long(42)},
        // An object is no number and no text.
        {held, VT_I4, DISP_E_TYPEMISMATCH, held},
        {held, VT_BSTR, DISP_E_TYPEMISMATCH, held},
        {held, VT_UNKNOWN, S_OK, held},
    };
    for (const Case& c : cases) {
        Variant v = c.from;
        // ChangeType works in place. -32768 converts because it is the lower end of the 16-bit
        // range, while 70000 does not fit.
        EXPECT_EQ(v.ChangeType(c.to), c.hr);
        EXPECT_EQ(v, c.expected);
    }
    // The object variant hands back the very interface pointer it was built from, and a non-object
    // variant gives null.
    EXPECT_EQ(held.punkVal(), static_cast<IUnknown*>(object.Get()));
    EXPECT_EQ(Variant::Long(1).punkVal(), nullptr);
}

TEST(Variant, BstrKeepsEveryCharacter)
{
    // UTF-8 text must survive conversion to UTF-16 and back. Seven Latin letters, six CJK
    // characters of one unit each, a space and a two-unit emoji make 16 units.
    const std::string text = "Corvela程序已经开启 \xF0\x9F\x98\x80";
    const BSTR wide = ToBstr(text);
    EXPECT_EQ(wide.size(), 7u + 6u + 1u + 2u);  // the emoji is a surrogate pair
    EXPECT_EQ(FromBstr(wide), text);
}

class TableTest : public ::testing::Test
{
protected:
    TableTest()
    {
        // Sum takes a long and a short. Arguments are coerced to these types before the handler
        // runs, as the text "40" shows in the Invoke test.
        table.Add(1, u"Sum", {VT_I4, VT_I2}, VT_I4,
                  [](std::span<Variant> a) { return Variant::Long(a[0].lVal() + a[1].iVal()); });
        table.Add(2, u"Name", {}, VT_BSTR, [](std::span<Variant>) { return Variant::Bstr(u"1.0.17"); });
        // Store takes its second argument by reference and writes through it.
        table.Add(3, u"Store", {VT_I4, VT_BYREF | VT_I4}, VT_EMPTY, [](std::span<Variant> a) {
            *a[1].plVal() = a[0].lVal() * 2;
            return Variant::Long(99);  // a result the declared type drops
        });
        // Declare gives a name and an id with no handler, so the member is found by name yet
        // cannot be invoked.
        table.Declare(12, u"IsReconnect");
    }
    DispatchTable table;
};

TEST_F(TableTest, FindsMembersByNameIgnoringCase)
{
    const std::u16string names[] = {u"sUm"};
    DISPID id = 0;
    // Lookup ignores case, so "sUm" finds id 1.
    EXPECT_EQ(table.GetIDsOfNames(names, std::span(&id, 1)), S_OK);
    EXPECT_EQ(id, 1);
    const std::u16string declared[] = {u"isreconnect"};
    EXPECT_EQ(table.GetIDsOfNames(declared, std::span(&id, 1)), S_OK);
    EXPECT_EQ(id, 12);
    const std::u16string unknown[] = {u"Nope"};
    EXPECT_EQ(table.GetIDsOfNames(unknown, std::span(&id, 1)), DISP_E_UNKNOWNNAME);
    // An unknown name is reported, and its id slot is set to DISPID_UNKNOWN.
    EXPECT_EQ(id, DISPID_UNKNOWN);
    const std::u16string withParam[] = {u"Sum", u"a"};
    DISPID ids[2];
    // The second name in the list is not resolved, but the first id is still written.
    EXPECT_EQ(table.GetIDsOfNames(withParam, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
}

TEST_F(TableTest, InvokesWithCoercionAndReportsFailures)
{
    Variant result;
    std::vector<Variant> args{Variant::Bstr(u"40"), Variant::Long(2)};
    // "40" coerces to 40 for the long parameter, plus 2, giving 42.
    EXPECT_EQ(table.Invoke(1, DISPATCH_METHOD, args, &result, nullptr), S_OK);
    EXPECT_EQ(result, Variant::Long(42));

    unsigned argError = 99;
    std::vector<Variant> bad{Variant::Long(1), Variant::Bstr(u"two")};
    // "two" cannot become a short, and argError names index 1, the failing argument.
    EXPECT_EQ(table.Invoke(1, DISPATCH_METHOD, bad, &result, &argError), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 1u);

    std::vector<Variant> few{Variant::Long(1)};
    // One argument for two parameters is a count error.
    EXPECT_EQ(table.Invoke(1, DISPATCH_METHOD, few, &result, nullptr), DISP_E_BADPARAMCOUNT);
    std::vector<Variant> none;
    // Declared-only ids and unknown ids both give member-not-found.
    EXPECT_EQ(table.Invoke(12, DISPATCH_METHOD, none, &result, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(table.Invoke(77, DISPATCH_METHOD, none, &result, nullptr), DISP_E_MEMBERNOTFOUND);

    std::int32_t out = 5;
    std::vector<Variant> store{Variant::Long(21), Variant::LongRef(&out)};
    // 21 times 2 lands in out through the reference. The handler's 99 is dropped because the
    // declared result type is empty.
    EXPECT_EQ(table.Invoke(3, DISPATCH_METHOD, store, &result, nullptr), S_OK);
    EXPECT_EQ(out, 42);
    EXPECT_TRUE(result.IsEmpty());
    std::vector<Variant> byValue{Variant::Long(21), Variant::Long(5)};
    // A plain long cannot stand in for a by-reference parameter, so index 1 fails to coerce.
    EXPECT_EQ(table.Invoke(3, DISPATCH_METHOD, byValue, &result, &argError), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 1u);
}

TEST(Events, FireReachesEveryAdvisedSinkInOrder)
{
    EventSource source(kCounterEvents);
    std::vector<std::string> heard;
    auto first = EventSink::Create();
    first->On(7, [&](std::span<Variant> a) { heard.push_back("first " + std::to_string(a[0].lVal())); });
    auto second = EventSink::Create();
    second->On(7, [&](std::span<Variant> a) { heard.push_back("second " + FromBstr(a[1].bstrVal())); });
    std::uint32_t c1 = 0, c2 = 0;
    // The source accepts only the event interface it was built for.
    EXPECT_EQ(source.Advise(IID_IDispatch, first.Get(), &c1), E_NOINTERFACE);
    ASSERT_EQ(source.Advise(kCounterEvents, first.Get(), &c1), S_OK);
    ASSERT_EQ(source.Advise(kCounterEvents, second.Get(), &c2), S_OK);
    // Sinks run in the order they were advised: first, then second.
    source.Fire(7, {Variant::Long(3), Variant::Bstr(u"x")});
    source.Fire(8, {});  // no handler: ignored
    EXPECT_EQ(source.Unadvise(c1), S_OK);
    // A cookie already returned no longer names a connection.
    EXPECT_EQ(source.Unadvise(c1), CONNECT_E_NOCONNECTION);
    // After Unadvise only the second sink hears the event.
    source.Fire(7, {Variant::Long(4), Variant::Bstr(u"y")});
    EXPECT_EQ(heard, (std::vector<std::string>{"first 3", "second x", "second y"}));
}

TEST(Registry, KeysAreCaseInsensitiveAndClassesRootIsPerUser)
{
    RegistryFolder folder;
    IniRegistryStore store(folder.File().string());
    // HKCR maps to the per-user classes root, and a trailing backslash is dropped.
    EXPECT_EQ(CanonicalKey("HKCR\\CLSID\\{X}\\"), "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\CLSID\\{X}");
    // Doubled backslashes collapse and the short root name is expanded.
    EXPECT_EQ(CanonicalKey("hkcu\\\\Software\\Lensix"), "HKEY_CURRENT_USER\\Software\\Lensix");

    // The default value (empty name) holds quotes, spaces and a backslash sequence, all of which
    // must survive the text file verbatim.
    ASSERT_TRUE(store.SetValue("HKCR\\CLSID\\{A}\\InprocServer32", "", std::string("/x/lib \"q\" \\n.so")));
    // This is the same key spelled with the long root and other case, so ThreadingModel lands
    // beside the default value.
    ASSERT_TRUE(store.SetValue("HKEY_CURRENT_USER\\Software\\Classes\\clsid\\{a}\\InprocServer32", "ThreadingModel",
                               std::string("Apartment")));
    ASSERT_TRUE(store.SetValue("HKCU\\SOFTWARE\\Lensix\\AudioCapture", "count", std::uint32_t(0xFFFFFFFE)));

    // A second store over the same file proves the values were written out, not only kept in
    // memory.
    IniRegistryStore reread(folder.File().string());
    EXPECT_EQ(reread.GetString("hkcr\\CLSID\\{A}\\INPROCSERVER32"), "/x/lib \"q\" \\n.so");
    EXPECT_EQ(reread.GetString("HKCR\\CLSID\\{A}\\InprocServer32", "threadingmodel"), "Apartment");
    EXPECT_EQ(reread.GetDword("HKCU\\SOFTWARE\\Lensix\\AudioCapture", "COUNT"), 0xFFFFFFFEu);
    EXPECT_TRUE(reread.KeyExists("HKCR\\CLSID"));  // parents exist as keys
    EXPECT_EQ(reread.SubKeys("HKCR\\CLSID\\{A}"), std::vector<std::string>{"InprocServer32"});

    // Deleting through one store removes the key's subkeys, and the other store sees that on its
    // next lookup while the parent survives.
    EXPECT_TRUE(store.DeleteKey("HKCR\\CLSID\\{A}"));
    EXPECT_FALSE(reread.KeyExists("HKCR\\CLSID\\{A}\\InprocServer32"));
    EXPECT_TRUE(reread.KeyExists("HKCR\\CLSID"));
    // Deleting a key that is not there still counts as success.
    EXPECT_TRUE(store.DeleteKey("HKCR\\CLSID\\{Missing}"));
}

TEST(Registry, ConcurrentWritersLoseNothing)
{
    RegistryFolder folder;
    std::vector<std::thread> writers;
    writers.reserve(4);
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t, path = folder.File().string()] {
            IniRegistryStore store(path);  // each its own open file, as separate processes would be
            for (int i = 0; i < 25; ++i) {
                // Each thread writes its own key, so values can only be lost if one writer's file
                // replaces another's.
                store.SetValue("HKCU\\T" + std::to_string(t), "v" + std::to_string(i), std::uint32_t(i));
            }
        });
    }
    for (std::thread& w : writers) w.join();
    // All 100 values must be present, which needs every write to keep what the other writers put
    // in the file.
    IniRegistryStore store(folder.File().string());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(store.GetDword("HKCU\\T" + std::to_string(t), "v" + std::to_string(i)), std::uint32_t(i));
        }
    }
}

// Lookups come from memory until the file changes, whoever changes it: here a
// shell in another process, editing in place or replacing the file by rename,
// always with text of the same length so that the size cannot give it away.
TEST(Registry, LookupsComeFromMemoryUntilAnotherProcessChangesTheFile)
{
    RegistryFolder folder;
    const std::string path = folder.File().string();
    const std::string next = path + ".next";
    // Writes the new text to a side file, then brings it in with a shell command so the change
    // comes from another process. The command either rewrites the file in place or renames a fresh
    // copy over it.
    const auto write = [&](const char* library, bool byRename) {
        std::ofstream(next) << "[HKCR\\CLSID\\{A}\\InprocServer32]\n@=\"" << library << "\"\n";
        const std::string script = byRename
                                       ? "cp '" + next + "' '" + path + ".new' && mv '" + path + ".new' '" + path + "'"
                                       : "cat '" + next + "' > '" + path + "'";
        ASSERT_EQ(std::system(script.c_str()), 0);
    };
    // The store is built with this window, and settle waits 50 ms beyond it.
    static constexpr auto kWindow = std::chrono::milliseconds(100);
    // Past the window, the file's timestamps alone can tell a later change.
    const auto settle = [] { std::this_thread::sleep_for(kWindow + std::chrono::milliseconds(50)); };
    const std::string key = R"(HKCR\CLSID\{A}\InprocServer32)";

    write("/lib/a.so", false);
    settle();
    // Opened only after the first write has settled, so the first lookup reads the file once and
    // caches it.
    IniRegistryStore store(path, kWindow);
    EXPECT_EQ(store.GetString(key), "/lib/a.so");
    EXPECT_TRUE(store.KeyExists(key));
    EXPECT_EQ(store.SubKeys("HKCR\\CLSID\\{A}"), std::vector<std::string>{"InprocServer32"});
    // Three lookups cost one read of the file.
    EXPECT_EQ(store.FileReads(), 1u);

    struct Step
    {
        const char* library;
        bool byRename;
    };
    for (const Step step : {Step{"/lib/b.so", false}, Step{"/lib/c.so", true}, Step{"/lib/d.so", true}}) {
        SCOPED_TRACE(step.library);
        const auto reads = store.FileReads();
        write(step.library, step.byRename);
        // The change shows on the very next lookup, at the cost of one more read.
        EXPECT_EQ(store.GetString(key), step.library);
        EXPECT_EQ(store.FileReads(), reads + 1);
        settle();
        EXPECT_EQ(store.GetString(key), step.library);
        EXPECT_EQ(store.GetString(key), step.library);
        // After settling, repeat lookups may read the file at most once more before serving from
        // memory again.
        EXPECT_LE(store.FileReads(), reads + 2);
    }

    // Changed again at once, faster than a coarse file system clock ticks, so
    // that the timestamps may stay as they were: still seen.
    for (char c = 'e'; c <= 'z'; ++c) {
        const std::string library = std::string("/lib/") + c + ".so";
        std::ofstream(path) << "[HKCR\\CLSID\\{A}\\InprocServer32]\n@=\"" << library << "\"\n";
        // Each name differs by one letter and the length stays the same, so only the content tells
        // the change.
        ASSERT_EQ(store.GetString(key), library);
    }

    // Removed, then back.
    std::filesystem::remove(folder.File());
    // A removed file reads as no value rather than the cached one.
    EXPECT_EQ(store.GetString(key), std::nullopt);
    // Once restored by rename, the file is read again.
    write("/lib/e.so", true);
    EXPECT_EQ(store.GetString(key), "/lib/e.so");

    // The store's own writes are seen at once.
    ASSERT_TRUE(store.SetValue(key, "", std::string("/lib/longer.so")));
    EXPECT_EQ(store.GetString(key), "/lib/longer.so");
}

TEST(Registry, UnwritableStoreReportsFailure)
{
    RegistryFolder folder;
    // A plain file sits where the store needs a folder, so the registry file cannot be created.
    std::ofstream(folder.File().parent_path() / "blocker") << "a file, not a folder";
    IniRegistryStore store((folder.File().parent_path() / "blocker" / "registry.ini").string());
    EXPECT_FALSE(store.SetValue("HKCR\\CLSID\\{A}", "", std::string("x")));
    // The failed write leaves no key behind, not even in memory.
    EXPECT_FALSE(store.KeyExists("HKCR\\CLSID\\{A}"));
}

TEST(Runtime, RegistersCreatesByClsidAndProgIdAndUnregisters)
{
    RegistryFolder folder;
    // Loads the component library named by SLATIX_TEST_SERVER, and lib.error explains a failure.
    ServerLibrary lib = LoadServerLibrary(SLATIX_TEST_SERVER);
    ASSERT_TRUE(lib.handle) << lib.error;
    ASSERT_TRUE(lib.registerServer && lib.unregisterServer && lib.getClassObject && lib.canUnloadNow);

    ComPtr<IDispatch> none;
    // Before registration the class is unknown.
    EXPECT_EQ(CoCreateInstance(kCounter, nullptr, IID_IDispatch, none.ReleaseAndGetAddressOf()), REGDB_E_CLASSNOTREG);

    ASSERT_EQ(lib.registerServer(), S_OK);
    // Registration records the library's canonical path as the in-process server.
    EXPECT_EQ(Registry().GetString("HKCR\\CLSID\\{5D0A4E61-7C1B-4B8E-9E57-2F7A6C3B9D10}\\InprocServer32"),
              std::filesystem::canonical(SLATIX_TEST_SERVER).string());
    CLSID byProgId{};
    // ProgID lookup ignores case, since the library registers it in upper case.
    ASSERT_EQ(CLSIDFromProgID("slatixtest.counter.1", &byProgId), S_OK);
    EXPECT_EQ(byProgId, kCounter);

    ComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(byProgId, nullptr, IID_IDispatch, counter.ReleaseAndGetAddressOf()), S_OK);
    // A live object holds the module lock, so the library may not unload.
    EXPECT_EQ(lib.canUnloadNow(), S_FALSE);

    std::vector<std::int32_t> totals;
    auto sink = EventSink::Create();
    sink->On(1, [&](std::span<Variant> a) { totals.push_back(a[0].lVal()); });
    auto source = counter.As<IEventSource>(IID_IEventSource);
    ASSERT_TRUE(source);
    std::uint32_t cookie = 0;
    ASSERT_EQ(source->Advise(kCounterEvents, sink.Get(), &cookie), S_OK);

    DispatchDriver driver(counter);
    // Add keeps a running total: 5, then 5 + -2 = 3. Each call fires event 1 with the new total,
    // which the sink collects.
    EXPECT_EQ(driver.CallLong(1, {Variant::Long(5)}), 5);
    EXPECT_EQ(driver.CallLong(1, {Variant::Short(-2)}), 3);
    EXPECT_EQ(totals, (std::vector<std::int32_t>{5, 3}));
    // Describe joins the text with the total plus its short argument: 3 + 1 = 4.
    EXPECT_EQ(driver.CallBstr(2, {Variant::Bstr(u"total"), Variant::Short(1)}), u"total=4");
    std::int32_t read = 0;
    // ReadInto writes the total through the by-reference argument.
    EXPECT_EQ(driver.CallVoid(3, {Variant::LongRef(&read)}), S_OK);
    EXPECT_EQ(read, 3);
    HRESULT hr = S_OK;
    // Id 4 is only declared, so the call fails. CallLong returns 0 and reports the failure through
    // hr.
    EXPECT_EQ(driver.CallLong(4, {}, &hr), 0);
    EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND);

    // Every reference must go before the object is destroyed and releases the module lock. That
    // includes the driver, which was built from counter.
    source->Unadvise(cookie);
    source.Reset();
    counter.Reset();
    driver = DispatchDriver();
    EXPECT_EQ(lib.canUnloadNow(), S_OK);

    ASSERT_EQ(lib.unregisterServer(), S_OK);
    // Unregistration removes the ProgID and type library keys. Creation fails again even though
    // the library stays loaded.
    EXPECT_FALSE(Registry().KeyExists("HKCR\\SLATIXTEST.Counter.1"));
    EXPECT_FALSE(Registry().KeyExists("HKCR\\TypeLib\\{5D0A4E63-7C1B-4B8E-9E57-2F7A6C3B9D10}"));
    EXPECT_EQ(CoCreateInstance(kCounter, nullptr, IID_IDispatch, counter.ReleaseAndGetAddressOf()),
              REGDB_E_CLASSNOTREG);
}

TEST(Runtime, ReportsMissingLibraryAndPrefersInProcessClassObjects)
{
    RegistryFolder folder;
    const CLSID clsid = MakeGuid("{5D0A4E69-7C1B-4B8E-9E57-2F7A6C3B9D10}");
    // Registers a class whose library path does not exist.
    Registry().SetValue(ClassKey(clsid) + "\\InprocServer32", "", std::string("/nonexistent/libNothing.so"));
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, IID_IUnknown, object.ReleaseAndGetAddressOf()), CO_E_DLLNOTFOUND);

    // An in-process class object wins over the registered library.
    ServerLibrary lib = LoadServerLibrary(SLATIX_TEST_SERVER);
    ASSERT_TRUE(lib.getClassObject);
    ComPtr<IUnknown> factory;
    // The factory is taken for the library's own class id, then registered in-process under the
    // other id.
    ASSERT_EQ(lib.getClassObject(kCounter, IID_IClassFactory, factory.ReleaseAndGetAddressOf()), S_OK);
    std::uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, factory.Get(), &cookie), S_OK);
    ComPtr<IDispatch> counter;
    // Creation now succeeds through the in-process factory, although the registry still names the
    // missing library.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, IID_IDispatch, counter.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(DispatchDriver(counter).CallLong(1, {Variant::Long(9)}), 9);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A revoked cookie is no longer valid.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    // With the factory gone, the registry entry is used again and fails as before.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, IID_IDispatch, counter.ReleaseAndGetAddressOf()), CO_E_DLLNOTFOUND);
}

}  // namespace
}  // namespace slatix
