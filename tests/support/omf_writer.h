// OMF version 1 files written from the tests: the 60-byte header, zlib-compressed
// little-endian arrays, then the objects' JSON keyed by id, as the format lays them out.
// Header only; a test using it links zlib and nlohmann-json.
#pragma once
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using json = nlohmann::json;

// A project being written: its arrays after the header, its objects by id.
struct omf_writer {
    std::string body;
    json objects = json::object();
    int made = 0;
    std::string project;

    std::string next_id() {
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++made);
        return id;
    }
    // An array object of class cls; ints are written as <i8, the rest as <f8.
    std::string array(const char *cls, const std::vector<double> &values, bool ints = false) {
        std::string raw;
        for (double v : values) {
            char b[8];
            if (ints) {
                int64_t i = (int64_t)v;
                std::memcpy(b, &i, 8);
            } else {
                std::memcpy(b, &v, 8);
            }
            raw.append(b, 8);
        }
        uLongf size = compressBound(raw.size());
        std::string packed(size, '\0');
        compress((Bytef *)&packed[0], &size, (const Bytef *)raw.data(), raw.size());
        packed.resize(size);
        const size_t start = 60 + body.size();
        body += packed;
        return object(
            {{"__class__", cls},
             {"array",
              {{"start", start}, {"length", packed.size()}, {"dtype", ints ? "<i8" : "<f8"}}}});
    }
    std::string object(json o) {
        std::string id = next_id();
        o["uid"] = id;
        objects[id] = o;
        return id;
    }
    std::string element(const char *cls, const char *name, json geometry,
                        json data = json::array()) {
        return object(
            {{"__class__", cls}, {"name", name}, {"geometry", object(geometry)}, {"data", data}});
    }
    std::string scalar(const char *name, const char *location, const std::vector<double> &v) {
        return object({{"__class__", "ScalarData"},
                       {"name", name},
                       {"location", location},
                       {"array", array("ScalarArray", v)}});
    }
    // The file: the project of these elements at origin.
    std::string file(const std::vector<std::string> &elements,
                     std::vector<double> origin = {0, 0, 0}, const char *version = "OMF-v0.9.0") {
        const std::string id = "11111111-2222-4333-8444-555555555555";
        objects[id] = {{"__class__", "Project"},
                       {"uid", id},
                       {"name", "test"},
                       {"origin", origin},
                       {"elements", elements}};
        std::string head("\x84\x83\x82\x81", 4);
        std::string v(version);
        v.resize(32, '\0');
        head += v;
        const unsigned char uid[16] = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x43, 0x33,
                                       0x84, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
        head.append((const char *)uid, 16);
        uint64_t json_start = 60 + body.size();
        head.append((const char *)&json_start, 8);
        return head + body + objects.dump();
    }
};
