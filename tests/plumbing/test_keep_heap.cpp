// The heap the viewer keeps: after platform_keep_heap, a block of a few MiB comes from
// the heap rather than a fresh mapping, and memory freed at the heap's top stays with
// the process, so a driver that allocates and frees per draw does not fault pages in
// again and again.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "plumbing/platform.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(KeepHeap, LargeBlocksComeFromTheHeapAndStayWhenFreed) {
    if (sanitized) GTEST_SKIP() << "the sanitizer's allocator has no such thresholds";
    ASSERT_EQ(platform_keep_heap(), 1);
    size_t mapped_before = mallinfo2().hblks;
    const size_t size = 4u << 20;
    char *block = static_cast<char *>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size);
    EXPECT_EQ(mallinfo2().hblks, mapped_before) << "a 4 MiB block was mapped on its own";
    size_t heap_with_block = mallinfo2().arena;
    std::free(block);
    EXPECT_EQ(mallinfo2().arena, heap_with_block) << "the freed block went back to the system";
}

} // namespace
