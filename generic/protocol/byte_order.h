// Little-endian access to wire bytes (the order of every number on the wire and in a
// recording, whatever the host's).
#pragma once
#include <cstdint>
#include <cstring>

// The int32 stored little-endian at p.
inline int32_t get_i32(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}
// Stores v little-endian at p.
inline void put_i32(uint8_t *p, int32_t v) {
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u;
    p[1] = (uint8_t)(u >> 8);
    p[2] = (uint8_t)(u >> 16);
    p[3] = (uint8_t)(u >> 24);
}
// The IEEE single stored little-endian at p.
inline float get_f32(const uint8_t *p) {
    uint32_t u = (uint32_t)get_i32(p);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}
// Stores v little-endian at p.
inline void put_f32(uint8_t *p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    put_i32(p, (int32_t)u);
}
// The IEEE double stored little-endian at p.
inline double get_f64(const uint8_t *p) {
    uint64_t u = (uint64_t)(uint32_t)get_i32(p) | (uint64_t)(uint32_t)get_i32(p + 4) << 32;
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}
// Stores v little-endian at p.
inline void put_f64(uint8_t *p, double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    put_i32(p, (int32_t)(uint32_t)u);
    put_i32(p + 4, (int32_t)(uint32_t)(u >> 32));
}
