// Options of the sanitizer runtime for the sanitized build, built into every program of
// that build so that any run of it, by hand or by the tests, behaves the same.
// Leaks are looked for in our code only: the GL, X and GLUT libraries keep allocations
// until the process ends.
#include <dlfcn.h>

extern "C" const char *__asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1";
}

// NOTE: the GL library unloads the software renderer when the process ends, before the
// leak check runs, and the renderer's allocations then come from an unknown module that
// no suppression can name. Loading it once more, never to be unloaded, keeps its name.
__attribute__((constructor)) static void keep_renderer_loaded() {
    const char *const drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                   "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"};
    for (const char *driver : drivers)
        dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
}

extern "C" const char *__ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// NOTE: the mesh-import library (assimp 5.2) leaks a reader's objects when it refuses a
// file, as its STL reader does on a facet of two vertices.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libassimp\n"
           "leak:libGLX\n"
           "leak:libGLX_mesa\n"
           "leak:libGL.so\n"
           "leak:libglapi\n"
           "leak:swrast_dri\n"
           "leak:kms_swrast_dri\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libX11\n"
           "leak:libxcb\n"
           "leak:libXi\n"
           "leak:libglut\n"
           "leak:libdrm\n"
           // Held by their owners' thread-local storage, where the leak check no
           // longer looks (see use_tls below): the loader's table of a library's
           // global scope, the raster library's error context, the caches of GLib
           // and of the streaming library the video writer loads.
           "leak:add_to_global_resize\n"
           "leak:libgdal\n"
           "leak:libglib-2.0\n"
           "leak:libsrt-gnutls\n";
}

// NOTE: thread-local storage is not scanned for pointers. The sanitizer of GCC 12 finds a
// block of a loaded library's thread-local storage (the GL renderer's compiler has many)
// at a range that cannot be ("0x8a1-0x18000019a3"; seemingly a header that this C library
// no longer writes, read where the block starts 16 bytes into a page), and its leak check
// then ends the process with "Tracer caught signal 11" after every test passed. Leaving such
// storage out can only add reports (memory reached from it alone), never hide a leak.
extern "C" const char *__lsan_default_options() {
    return "print_suppressions=0:use_tls=0";
}
