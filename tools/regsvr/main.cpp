// regsvr: registers a component library in the per-user registry store (or,
// with -u, removes it), by calling its DllRegisterServer / DllUnregisterServer.
//
//   regsvr [-u] [-s] library.so
//
// Exit codes: 0 done, 1 usage, 3 the library cannot be loaded, 4 it lacks the
// entry point, 5 the entry point reported a failure.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/com/registry.h"
#include "platform/com/runtime.h"

using namespace slatix;

int main(int argc, char** argv)
{
    bool unregister = false;
    bool silent = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) {
            unregister = true;
        } else if (std::strcmp(argv[i], "-s") == 0) {
            silent = true;
        } else if (path.empty()) {
            path = argv[i];
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: regsvr [-u] [-s] library.so\n");
        return 1;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const ServerLibrary lib = LoadServerLibrary(ec ? path : absolute.string());
    if (!lib.handle) {
        std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path.c_str(), lib.error.c_str());
        return 3;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const auto call = unregister ? lib.unregisterServer : lib.registerServer;
    if (!call) {
        std::fprintf(stderr, "regsvr: %s has no %s\n", path.c_str(), entry);
        return 4;
    }
    const HRESULT hr = call();
    if (FAILED(hr)) {
        std::fprintf(stderr, "regsvr: %s in %s failed: 0x%08X\n", entry, path.c_str(), unsigned(hr));
        return 5;
    }
    if (!silent) {
        std::printf("%s in %s succeeded (registry: %s)\n", entry, path.c_str(), DefaultRegistryPath().c_str());
    }
    return 0;
}
