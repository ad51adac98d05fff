// Mapping a mesh file, or reading a stream once.
#include "loaders/meshes/mesh_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "loaders/load_progress.h"

namespace {

// The mapping open on this thread, for mesh_bytes_drop.
thread_local const char *mapped_from = nullptr;
thread_local size_t mapped_size = 0;

bool fail_read(load_error *error, const char *path, int code) {
    return fail_load(error, path, 1, 1, std::string("cannot read: ") + std::strerror(code));
}

} // namespace

bool mesh_bytes_open(const char *path, mesh_bytes *file, load_error *error) {
    *file = mesh_bytes();
    struct stat st;
    if (stat(path, &st) != 0) return fail_read(error, path, errno);
    if (S_ISDIR(st.st_mode)) return fail_load(error, path, 1, 1, "cannot read: it is a folder");
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail_read(error, path, errno);
    const bool regular = S_ISREG(st.st_mode);
    load_progress_begin(path, regular ? (long long)st.st_size : 0);
    if (regular && fstat(fd, &st) == 0 && st.st_size > 0) {
        void *map = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            close(fd);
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
            file->held.clear();
            return fail_read(error, path, saved);
        }
        if (n == 0) break;
        file->held.append(buffer, (size_t)n);
        load_progress_add((size_t)n);
    }
    close(fd);
    file->bytes = file->held;
    return true;
}

void mesh_bytes_close(mesh_bytes *file) {
    if (file->map) munmap(file->map, file->map_size);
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
