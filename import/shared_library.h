// Loading an optional shared library on first use. The download and the archive reader each
// bring in a large tree of libraries (TLS, compression, directory services) that a normal start
// never needs, so the program does not link them: the first download or archive read opens the
// library by the name found when the build was configured and looks up the functions it calls.
#pragma once

#include <string>

namespace gv {

// An opened library, kept for the rest of the process (its functions may be in use on another
// thread, and closing it saves nothing worth the risk).
class SharedLibrary {
public:
    // False with "NAME: REASON" in `error` when the library cannot be opened.
    bool open(const char* soname, std::string& error);

    // Fills `function` with the library's function `name`; false with "NAME: REASON" in `error`
    // when the library has no such function. F is the function's pointer type.
    template <class F>
    bool find(const char* name, F& function, std::string& error) const
    {
        void* address = lookup(name, error);
        function = reinterpret_cast<F>(address);
        return address != nullptr;
    }

private:
    void* lookup(const char* name, std::string& error) const;

    void* handle_ = nullptr;
    std::string soname_;
};

// A library's table of functions as first loaded: `ok` false, with the reason in `error`, when
// the library or one of its functions is missing.
template <class Functions>
struct LoadedFunctions {
    Functions functions{};
    bool ok = false;
    std::string error;
};

} // namespace gv
