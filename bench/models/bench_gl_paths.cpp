// Ways of handing many lit boxes to GL, on this machine's GL (Mesa's software renderer
// under Xvfb): the first picture (build and one draw) and the time of a later frame for
// (a) a display list of immediate-mode quad strips, two a box, as the renderer drew
// boxes at first; (b) a display list holding one vertex-array draw of the faces;
// (c) a buffer object with the same arrays, drawn from it every frame.
// With --surface, a lit terrain of triangles instead, each corner with its normal: (a) a
// display list of one immediate-mode GL_TRIANGLES, as the stream plays it; (b) a buffer
// object of the distinct vertices and one of indices, drawn with glDrawElements; and
// the same two for segments (GL_LINES, a colour each, unlit).
// Usage: orv_bench_gl_paths [--surface] [SIZES...] (default 360000 6000000 faces: the
// seen faces of a 4 M-cell model at a 20 % cutoff is in between; 6 M is every face of
// 1 M cells; with --surface, 1000000 4000000 triangles).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct arrays {
    std::vector<float> xyz, normal, rgba;
};

// Corners of a unit box at (i, j, k) in the order the box faces use.
void corners(int i, int j, int k, float q[8][3]) {
    static const float u[8][3] = {{-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f},
                                  {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                  {0.5f, 0.5f, 0.5f},    {0.5f, -0.5f, 0.5f}};
    for (int c = 0; c < 8; c++) {
        q[c][0] = i + u[c][0];
        q[c][1] = j + u[c][1];
        q[c][2] = k + u[c][2];
    }
}

const float N[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Each face as its quad-strip vertices and their normals (0 x, 1 y, 2 z).
const int FACE[6][4] = {{0, 1, 3, 2}, {3, 2, 7, 6}, {7, 6, 4, 5},
                        {7, 3, 4, 0}, {4, 0, 5, 1}, {5, 1, 6, 2}};
const int FACE_NORMAL[6][4] = {{0, 0, 0, 0}, {0, 0, 2, 2}, {2, 2, 0, 0},
                               {1, 1, 1, 1}, {1, 1, 2, 2}, {2, 2, 1, 1}};

int side_for(long faces) {
    return (int)std::ceil(std::cbrt(faces / 6.0));
}

void colour_of(int i, int j, int k, float c[4]) {
    c[0] = 0.3f + 0.7f * (float)((i * 7) % 11) / 10.0f;
    c[1] = 0.3f + 0.7f * (float)((j * 5) % 13) / 12.0f;
    c[2] = 0.3f + 0.7f * (float)((k * 3) % 7) / 6.0f;
    c[3] = 1;
}

void immediate_boxes(int side, long faces) {
    long drawn = 0;
    for (int k = 0; k < side; k++)
        for (int j = 0; j < side; j++)
            for (int i = 0; i < side && drawn < faces; i++, drawn += 6) {
                float q[8][3], c[4];
                corners(i, j, k, q);
                colour_of(i, j, k, c);
                glColor4fv(c);
                for (int strip = 0; strip < 2; strip++) {
                    glBegin(GL_QUAD_STRIP);
                    for (int f = 3 * strip; f < 3 * strip + 3; f++)
                        for (int v = (f == 3 * strip ? 0 : 2); v < 4; v++) {
                            glNormal3fv(N[FACE_NORMAL[f][v]]);
                            glVertex3fv(q[FACE[f][v]]);
                        }
                    glEnd();
                }
            }
}

void box_arrays(int side, long faces, arrays *a) {
    long drawn = 0;
    for (int k = 0; k < side; k++)
        for (int j = 0; j < side; j++)
            for (int i = 0; i < side && drawn < faces; i++, drawn += 6) {
                float q[8][3], c[4];
                corners(i, j, k, q);
                colour_of(i, j, k, c);
                for (int f = 0; f < 6; f++) {
                    static const int order[4] = {0, 1, 3, 2}; // strip order to quad order
                    for (int v : order) {
                        const float *p = q[FACE[f][v]], *n = N[FACE_NORMAL[f][v]];
                        a->xyz.insert(a->xyz.end(), p, p + 3);
                        a->normal.insert(a->normal.end(), n, n + 3);
                        a->rgba.insert(a->rgba.end(), c, c + 4);
                    }
                }
            }
}

void set_view(int side) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-side, side, -side, side, -4.0 * side, 4.0 * side);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30, 1, 0, 0);
    glRotatef(40, 0, 0, 1);
    glTranslatef(-side / 2.0f, -side / 2.0f, -side / 2.0f);
}

double frame(GLuint list, GLuint buffer, long vertices) {
    double t = now_s();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (list) glCallList(list);
    if (buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        size_t n = (size_t)vertices;
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glNormalPointer(GL_FLOAT, 0, (const void *)(n * 12));
        glColorPointer(4, GL_FLOAT, 0, (const void *)(n * 24));
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glDrawArrays(GL_QUADS, 0, (GLsizei)vertices);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glFinish();
    return now_s() - t;
}

void measure(long faces) {
    int side = side_for(faces);
    set_view(side);
    // (a) immediate mode into a list
    double t0 = now_s();
    GLuint a = glGenLists(1);
    glNewList(a, GL_COMPILE);
    immediate_boxes(side, faces);
    glEndList();
    double first_a = now_s() - t0 + frame(a, 0, 0);
    double frame_a = 0;
    for (int r = 0; r < 3; r++)
        frame_a += frame(a, 0, 0) / 3;
    glDeleteLists(a, 1);

    // (b) arrays into a list
    t0 = now_s();
    arrays b;
    box_arrays(side, faces, &b);
    long vertices = (long)b.xyz.size() / 3;
    GLuint lb = glGenLists(1);
    glVertexPointer(3, GL_FLOAT, 0, b.xyz.data());
    glNormalPointer(GL_FLOAT, 0, b.normal.data());
    glColorPointer(4, GL_FLOAT, 0, b.rgba.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glNewList(lb, GL_COMPILE);
    glDrawArrays(GL_QUADS, 0, (GLsizei)vertices);
    glEndList();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    double first_b = now_s() - t0 + frame(lb, 0, 0);
    double frame_b = 0;
    for (int r = 0; r < 3; r++)
        frame_b += frame(lb, 0, 0) / 3;
    glDeleteLists(lb, 1);

    // (c) a buffer object
    t0 = now_s();
    arrays c;
    box_arrays(side, faces, &c);
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    size_t n = (size_t)vertices;
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(n * 40), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(n * 12), c.xyz.data());
    glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)(n * 12), (GLsizeiptr)(n * 12), c.normal.data());
    glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)(n * 24), (GLsizeiptr)(n * 16), c.rgba.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    c = arrays();
    double first_c = now_s() - t0 + frame(0, buffer, vertices);
    double frame_c = 0;
    for (int r = 0; r < 3; r++)
        frame_c += frame(0, buffer, vertices) / 3;
    glDeleteBuffers(1, &buffer);

    std::printf(
        "%9ld faces  list of immediate strips: first %6.2f s, frame %6.3f s | list of one array "
        "draw: first %6.2f s, frame %6.3f s | buffer object: first %6.2f s, frame %6.3f s\n",
        faces, first_a, frame_a, first_b, frame_b, first_c, frame_c);
    std::fflush(stdout);
}

// The height and normal of a smooth terrain at grid point (i, j).
void terrain_point(int i, int j, float p[3], float n[3]) {
    float x = (float)i, y = (float)j;
    p[0] = x;
    p[1] = y;
    p[2] = 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f);
    float dx = 0.2f * std::cos(x * 0.01f) * std::cos(y * 0.013f);
    float dy = -0.26f * std::sin(x * 0.01f) * std::sin(y * 0.013f);
    float l = std::sqrt(dx * dx + dy * dy + 1);
    n[0] = -dx / l;
    n[1] = -dy / l;
    n[2] = 1 / l;
}

// The triangles' corners (two a grid square) or, for lines, each square's two edges from
// its lower corner, as one index list over the side x side grid points.
std::vector<unsigned> grid_indices(int side, long count, bool lines) {
    std::vector<unsigned> index;
    long made = 0;
    for (int j = 0; j + 1 < side; j++)
        for (int i = 0; i + 1 < side && made < count; i++, made += 2) {
            unsigned a = (unsigned)(j * side + i), b = a + 1, c = a + (unsigned)side, d = c + 1;
            if (lines)
                index.insert(index.end(), {a, b, a, c});
            else
                index.insert(index.end(), {a, b, d, a, d, c});
        }
    return index;
}

void set_surface_view(int side) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-side * 0.8, side * 0.8, -side * 0.6, side * 0.6, -4.0 * side, 4.0 * side);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-50, 1, 0, 0);
    glRotatef(30, 0, 0, 1);
    glTranslatef(-side / 2.0f, -side / 2.0f, 0);
}

// One frame of the list or of the indexed buffers; seconds to glFinish.
double surface_frame(GLuint list, GLuint vertices, GLuint indices, long count, bool lines) {
    double t = now_s();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (list) glCallList(list);
    if (vertices) {
        if (!lines) glEnable(GL_LIGHTING);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glVertexPointer(3, GL_FLOAT, 24, nullptr);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (lines) {
            glColorPointer(3, GL_FLOAT, 24, (const void *)12);
            glEnableClientState(GL_COLOR_ARRAY);
        } else {
            glNormalPointer(GL_FLOAT, 24, (const void *)12);
            glEnableClientState(GL_NORMAL_ARRAY);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glDrawElements(lines ? GL_LINES : GL_TRIANGLES, (GLsizei)count, GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisable(GL_LIGHTING);
    }
    glFinish();
    return now_s() - t;
}

// Kilobytes of the heap in use (Mesa keeps its lists and buffers there), so the growth
// across a compile is what it holds, whatever freed memory it reused.
long heap_kb() {
    struct mallinfo2 m = mallinfo2();
    return (long)((m.uordblks + m.hblkhd) / 1024);
}

void measure_surface(long triangles, bool lines) {
    const int side = (int)std::ceil(std::sqrt(triangles / 2.0)) + 1;
    set_surface_view(side);
    std::vector<unsigned> index = grid_indices(side, triangles, lines);
    // NOTE: each grid point's attributes: its normal for triangles, a colour for lines.
    auto attribute = [&](unsigned v, float p[3], float a[3]) {
        terrain_point((int)(v % (unsigned)side), (int)(v / (unsigned)side), p, a);
        if (lines) {
            a[0] = 0.5f + 0.5f * a[0];
            a[1] = 0.5f + 0.5f * a[1];
            a[2] = 0.2f;
        }
    };
    // (a) immediate mode into a list
    long before = heap_kb();
    double t0 = now_s();
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    if (!lines) glEnable(GL_LIGHTING);
    glBegin(lines ? GL_LINES : GL_TRIANGLES);
    for (unsigned v : index) {
        float p[3], a[3];
        attribute(v, p, a);
        if (lines)
            glColor3fv(a);
        else
            glNormal3fv(a);
        glVertex3fv(p);
    }
    glEnd();
    if (!lines) glDisable(GL_LIGHTING);
    glEndList();
    double first_a = now_s() - t0 + surface_frame(list, 0, 0, 0, lines);
    long kb_a = heap_kb() - before;
    double frame_a = 0;
    for (int r = 0; r < 5; r++)
        frame_a += surface_frame(list, 0, 0, 0, lines) / 5;
    glDeleteLists(list, 1);
    // (b) buffers of the distinct vertices and the indices
    before = heap_kb();
    t0 = now_s();
    std::vector<float> data((size_t)side * (size_t)side * 6);
    for (unsigned v = 0; v < (unsigned)side * (unsigned)side; v++)
        attribute(v, &data[6 * v], &data[6 * v + 3]);
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * 4), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(index.size() * 4), index.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    data = std::vector<float>();
    const long count = (long)index.size();
    index = std::vector<unsigned>();
    double first_b = now_s() - t0 + surface_frame(0, buffers[0], buffers[1], count, lines);
    // NOTE: the index list held at the start of (b) and freed within it counts back in.
    long kb_b = heap_kb() - before + (long)(count * sizeof(unsigned) / 1024);
    double frame_b = 0;
    for (int r = 0; r < 5; r++)
        frame_b += surface_frame(0, buffers[0], buffers[1], count, lines) / 5;
    glDeleteBuffers(2, buffers);
    std::printf("%9ld %-9s list of immediate mode: first %6.2f s, frame %6.3f s, %+6ld MB | "
                "indexed buffers: first %6.2f s, frame %6.3f s, %+6ld MB\n",
                triangles, lines ? "segments" : "triangles", first_a, frame_a, kb_a / 1024, first_b,
                frame_b, kb_b / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DEPTH | GLUT_DOUBLE);
    glutInitWindowSize(800, 600);
    glutCreateWindow("gl paths");
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glShadeModel(GL_SMOOTH);
    std::printf("%s, %s\n", (const char *)glGetString(GL_RENDERER),
                (const char *)glGetString(GL_VERSION));
    std::vector<long> sizes;
    bool surface = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--surface") == 0)
            surface = true;
        else
            sizes.push_back(std::atol(argv[i]));
    }
    if (sizes.empty() && surface) sizes = {1000000, 4000000};
    if (sizes.empty()) sizes = {360000, 6000000};
    for (long f : sizes) {
        if (!surface) {
            measure(f);
            continue;
        }
        measure_surface(f, false);
        measure_surface(f, true);
    }
    return 0;
}
