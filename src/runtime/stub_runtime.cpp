// The few pieces of the C++ run time that the installer defines itself. The
// installer is built without exceptions: the library's allocation operators and
// its "throw" helpers would otherwise bring in the whole exception machinery
// (unwinder, personality routine, demangler) only to end the process. Here every
// one of them reports the failure as a fatal run-time error, which is what the
// installer does with every broken invariant.
#include <cstdlib>
#include <new>

#include "foundation/run_time_error.h"

namespace {

[[noreturn]] void Fatal(const char* what) {
    ReportError("runtime", 0, what != nullptr ? what : "run-time library failure", true);
    std::abort();  // not reached: a fatal report ends the process
}

void* Allocate(std::size_t size) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        Fatal("out of memory");
    return block;
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

// The library's throw helpers, all of them: defining only some would still pull
// in the library's own object file for the rest, and with it the exceptions.
namespace std {
void __throw_bad_exception() { Fatal("bad exception"); }
void __throw_bad_alloc() { Fatal("out of memory"); }
void __throw_bad_array_new_length() { Fatal("out of memory"); }
void __throw_bad_cast() { Fatal("bad cast"); }
void __throw_bad_typeid() { Fatal("bad typeid"); }
void __throw_logic_error(const char* what) { Fatal(what); }
void __throw_domain_error(const char* what) { Fatal(what); }
void __throw_invalid_argument(const char* what) { Fatal(what); }
void __throw_length_error(const char* what) { Fatal(what); }
void __throw_out_of_range(const char* what) { Fatal(what); }
void __throw_out_of_range_fmt(const char* what, ...) { Fatal(what); }
void __throw_runtime_error(const char* what) { Fatal(what); }
void __throw_range_error(const char* what) { Fatal(what); }
void __throw_overflow_error(const char* what) { Fatal(what); }
void __throw_underflow_error(const char* what) { Fatal(what); }
void __throw_system_error(int) { Fatal("system error"); }
void __throw_future_error(int) { Fatal("future error"); }
void __throw_bad_function_call() { Fatal("bad function call"); }
}  // namespace std

// MinGW's start-up code applies "pseudo relocations" before main: fix-ups of
// data that refers to a DLL's variables. The small programs have none (the
// build checks their link map for an empty list, scripts/check_stub.sh), so
// the start-up's call here does nothing, and the relocator with the section
// walker it needs (2.5 KB) stays out.
extern "C" void _pei386_runtime_relocator() {}

// The start-up hands the math library this error hook. MinGW's own prints the
// error to standard error, which a program without a console has not; the math
// functions' own handling (errno and a special value) is all these programs
// need, which is what 0 asks for.
struct _exception;
extern "C" int _matherr(struct _exception*) {
    return 0;
}
