// Mapping a mesh file, or reading a stream once.
#include "loaders/meshes/mesh_bytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "loaders/load_progress.h"

namespace {

// The mapping open on this thread, for mesh_bytes_drop.
thread_local const char *mapped_from = nullptr;
thread_local size_t mapped_size = 0;

bool fail_read(load_error *error, const char *path, int code) {
    return fail_load(error, path, 1, 1, std::string("cannot read: ") + std::strerror(code));
}

// The mappings open now, watched for pages the file no longer has: a read of one raises
// SIGBUS, on whichever thread reads it. The handler puts a page of zeros in its place and
// marks the mapping broken; a fault outside every mapping goes to the handler that was
// there before, so a fault of another cause ends the process as it would have.
constexpr int GUARD_SLOTS = 16;
struct guarded_mapping {
    std::atomic<uintptr_t> from{0}, to{0}; // [from, to), 0 when the slot is free
    std::atomic<int> broken{0};
};
guarded_mapping guards[GUARD_SLOTS];
std::mutex guards_taken;
struct sigaction before_guard;
uintptr_t guard_page = 4096; // the page size, read before the handler is set

void on_bus_error(int signal, siginfo_t *info, void *context) {
    uintptr_t at = (uintptr_t)info->si_addr;
    for (guarded_mapping &g : guards) {
        uintptr_t from = g.from.load(), to = g.to.load();
        if (from == 0 || at < from || at >= to) continue;
        void *base = (void *)(at / guard_page * guard_page);
        if (mmap(base, guard_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        g.broken.store(1);
        return;
    }
    // NOTE: not one of ours: the handler before takes it (the default ends the process).
    if (before_guard.sa_flags & SA_SIGINFO) {
        if (before_guard.sa_sigaction) before_guard.sa_sigaction(signal, info, context);
        return;
    }
    if (before_guard.sa_handler != SIG_IGN && before_guard.sa_handler != SIG_DFL &&
        before_guard.sa_handler) {
        before_guard.sa_handler(signal);
        return;
    }
    sigaction(SIGBUS, &before_guard, nullptr);
}

// A slot for the mapping [from, from + size), the handler set up at the first; -1 when
// every slot is taken (the mapping is then not used).
int guard_mapping(const void *from, size_t size) {
    std::lock_guard<std::mutex> lock(guards_taken);
    static bool installed = false;
    if (!installed) {
        guard_page = (uintptr_t)sysconf(_SC_PAGESIZE);
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGBUS, &action, &before_guard) != 0) return -1;
        installed = true;
    }
    for (int k = 0; k < GUARD_SLOTS; k++)
        if (guards[k].from.load() == 0) {
            guards[k].broken.store(0);
            guards[k].to.store((uintptr_t)from + size);
            guards[k].from.store((uintptr_t)from);
            return k;
        }
    return -1;
}

void unguard_mapping(int slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(guards_taken);
    guards[slot].from.store(0);
    guards[slot].to.store(0);
}

long long mtime_ns_of(const struct stat &st) {
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace

bool mesh_bytes_open(const char *path, mesh_bytes *file, load_error *error) {
    *file = mesh_bytes();
    struct stat st;
    if (stat(path, &st) != 0) return fail_read(error, path, errno);
    if (S_ISDIR(st.st_mode)) return fail_load(error, path, 1, 1, "cannot read: it is a folder");
    // NOTE: a device (/dev/zero, a terminal) may never end; pipes and FIFOs are read.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return fail_load(error, path, 1, 1, "cannot read: it is a device, not a file");
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail_read(error, path, errno);
    const bool regular = S_ISREG(st.st_mode);
    load_progress_begin(path, regular ? (long long)st.st_size : 0);
    if (regular && fstat(fd, &st) == 0) {
        file->fd = fd;
        file->size = (long long)st.st_size;
        file->mtime_ns = mtime_ns_of(st);
    }
    if (file->fd >= 0 && st.st_size > 0) {
        void *map = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        int slot = map != MAP_FAILED ? guard_mapping(map, (size_t)st.st_size) : -1;
        if (map != MAP_FAILED && slot < 0) munmap(map, (size_t)st.st_size);
        if (map != MAP_FAILED && slot >= 0) {
            file->guard = slot;
            madvise(map, (size_t)st.st_size, MADV_SEQUENTIAL | MADV_WILLNEED);
            file->map = map;
            file->map_size = (size_t)st.st_size;
            file->bytes = std::string_view((const char *)map, file->map_size);
            mapped_from = (const char *)map;
            mapped_size = file->map_size;
            load_progress_add(file->map_size);
            return true;
        }
    }
    // NOTE: a pipe, a FIFO or a file that cannot be mapped is read once, whole.
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int saved = errno;
            close(fd);
            file->fd = -1;
            file->held.clear();
            return fail_read(error, path, saved);
        }
        if (n == 0) break;
        if (file->held.size() + (size_t)n >= ((size_t)4 << 30)) {
            close(fd);
            file->fd = -1;
            std::string().swap(file->held);
            return fail_load(error, path, 1, 1, "file is too large (4 GiB or more)");
        }
        file->held.append(buffer, (size_t)n);
        load_progress_add((size_t)n);
    }
    if (file->fd < 0) close(fd);
    file->bytes = file->held;
    return true;
}

bool mesh_bytes_changed(const mesh_bytes *file) {
    if (file->guard >= 0 && guards[file->guard].broken.load()) return true;
    // NOTE: the file as it was opened, not the path: a file saved anew under the same
    // name (written beside and renamed) leaves the one read whole and unchanged.
    struct stat st;
    if (file->fd < 0 || fstat(file->fd, &st) != 0) return false;
    return (long long)st.st_size != file->size || mtime_ns_of(st) != file->mtime_ns;
}

void mesh_bytes_close(mesh_bytes *file) {
    unguard_mapping(file->guard);
    file->guard = -1;
    if (file->map) munmap(file->map, file->map_size);
    if (file->fd >= 0) close(file->fd);
    file->fd = -1;
    if (file->map && mapped_from == file->map) {
        mapped_from = nullptr;
        mapped_size = 0;
    }
    file->map = nullptr;
    file->map_size = 0;
    file->bytes = std::string_view();
    std::string().swap(file->held);
}

void mesh_bytes_drop(std::string_view part) {
    if (!mapped_from || part.data() < mapped_from ||
        part.data() + part.size() > mapped_from + mapped_size)
        return;
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t from = ((uintptr_t)part.data() + page - 1) / page * page;
    uintptr_t to = ((uintptr_t)part.data() + part.size()) / page * page;
    // NOTE: the mapping is private and never written, so its dropped pages are read
    // from the file again should they be touched.
    if (to > from) madvise((void *)from, to - from, MADV_DONTNEED);
}
