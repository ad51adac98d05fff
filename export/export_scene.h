// The scene as the exporter writes it: one record per object of the viewer's store, its
// op stream turned into plain triangles, block boxes, line segments, points and labels
// in the stream's own (local) coordinates, with the colour each vertex was drawn in.
#pragma once
#include <string>
#include <vector>

struct export_vertex {
    float position[3];
    float normal[3]; // unit length for lit geometry; 0 0 1 for lines and points
    float colour[4]; // red, green, blue, alpha from the colour table, 0 to 1
};

struct export_label {
    float position[3]; // where the text starts
    float colour[4];   // the colour in force when its position was given
    std::string text;
};

// Points drawn at one size.
struct export_points {
    float size; // pixels across, as the stream's point size set it (1 before any)
    std::vector<export_vertex> vertices;
};

struct export_group {
    std::string object;   // the object's name as the store keeps it ("$wirefm$")
    std::string label;    // the group the menu shows it as ("Wireframes"), else the name
    std::string category; // the category in force when it was made
    int visible;          // drawn: its visible bit and at least one drawing pass
    int blended;          // drawn in the blended pass only (its colours' alpha counts)
    std::vector<export_vertex> triangles; // three per triangle, lit (polygons fanned)
    std::vector<export_vertex> boxes;     // block cells, 36 per box (12 lit triangles)
    std::vector<export_vertex> lines;     // two per segment (strips and loops split)
    std::vector<export_points> points;    // a run per point size, in the stream's order
    std::vector<export_label> labels;
};

// The camera as the viewer holds it (view_state), for a page that starts where the
// viewer's window would.
struct export_view {
    double azimuth, dip;
    float target[3];
    float pan_x, pan_y, distance;
    float fov, near_z, far_z;
    int clip_count;           // clip planes in force, 0 to 6
    double clip_planes[6][4]; // a x + b y + c z + d >= 0 stays visible (local coordinates)
};

struct export_scene {
    std::vector<export_group> groups; // in the store's order
    float background[4];
    export_view view;
    int width, height; // the window the camera was set for
    double origin[3];  // true = local + origin
    int has_origin;
    std::string title;
};

// The scene the viewer's logic holds now (after a stream was played into it).
void export_collect(export_scene *scene);
// The GLB bytes of a scene (through tinygltf); 0 with why when it cannot be made.
int export_glb(const export_scene &scene, std::string *bytes, std::string *why);
// A self-contained page holding the GLB and the viewer that draws it.
void export_html(const export_scene &scene, const std::string &glb, std::string *page);
