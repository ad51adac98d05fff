// The benchmark's reference for drawing: a bare freeglut program that takes the same
// command stream as the viewer (read in 64 KiB blocks, only the commands the scene
// uses), compiles the scene into one display list with the same OpenGL state and camera
// as the viewer, spins on the Left arrow key by one degree a frame as the viewer does,
// and prints the viewer's paint-time line for every frame when given -t.
#include <GL/freeglut.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/viewer/view_answer.h"
#include "generic/protocol/protocol.h"
#include "generic/protocol/op_codes.h"

namespace {

constexpr long BLOCK_BYTES = 64 * 1024;
constexpr float DEGREE = 0.017453292f;

// One op unit as it came off the wire.
struct unit {
    float v[3];
    int32_t op;
};

// The integer operand of a unit (a colour index), kept in the first word's bits.
int32_t integer_of(const unit &u) {
    int32_t i;
    std::memcpy(&i, &u.v[0], sizeof i);
    return i;
}

struct reference_state {
    uint8_t buffer[BLOCK_BYTES];
    long start, end;         // bytes start..end of buffer are read and not yet framed
    bool input_open;         // standard input has not ended
    int32_t reply_sequence;  // number of the next answer
    std::vector<unit> units; // the scene's ops until they are compiled
    bool shown;              // the object was shown
    GLuint list;             // the compiled scene, 0 before
    bool redraw;             // a frame is wanted
    int spin_step;           // degrees per frame
    float azimuth;           // radians
    bool timing;             // -t given
    int width, height;
} ref = {};

// The colour table command 13 loads: entry k of 1..top, alpha 0.5 as the viewer's;
// any other index takes entry 1, as in the viewer.
float colours[1 + 32][4] = {};
int colour_top = 1;

const float *colour_of(int32_t index) {
    return colours[index >= 1 && index <= colour_top ? index : 1];
}

// The viewer's start-up projection (field of view 0.6981317, depth -0.1 to -3.4).
void load_projection() {
    float q[16] = {};
    double a = (double)ref.height / (double)(ref.width > 0 ? ref.width : 1);
    q[0] = a > 1.0 ? 1.0f : (float)a;
    q[5] = a > 1.0 ? (float)(1.0 / a) : 1.0f;
    double n = -0.1f, f = -3.4f, d = n - f;
    double t = std::tan(0.6981317f / 2.0);
    q[10] = (float)(t * (n + f) / d);
    q[14] = (float)(-2.0 * t * n * f / d);
    q[11] = (float)-t;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(q);
    glMatrixMode(GL_MODELVIEW);
}

// The viewer's start-up model-view turned by the azimuth: eye 2.5 back, no dip.
void load_modelview() {
    float ca = std::cos(ref.azimuth), sa = std::sin(ref.azimuth);
    const float m[16] = {ca, sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1, 0, 0, 0, -2.5f, 1};
    glLoadMatrixf(m);
}

// The state the viewer's context sets up once.
void init_gl() {
    glClearColor(0, 0, 0, 1);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glShadeModel(GL_FLAT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    const float toward[4] = {0, 0, 1, 0}, away[4] = {0, 0, -1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, toward);
    glLightfv(GL_LIGHT1, GL_POSITION, away);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glDrawBuffer(GL_BACK);
    glDepthRange(0, 1);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    load_modelview();
}

// Carries out one message of the scene.
void take(const uint8_t *payload, int32_t length) {
    int32_t code = get_i32(payload);
    if (code == CMD_QUIT) std::exit(0);
    if (code == CMD_QUERY_VIEW) answer_view_query(&ref.reply_sequence);
    if (code == CMD_SHOW) ref.shown = ref.redraw = true;
    if (code == CMD_COLOURS && length >= 8) {
        int32_t n = get_i32(payload + 4);
        if (n < 1 || n > 32 || 8 + n * 12 > length) return;
        for (int k = 1; k <= n; k++) {
            for (int c = 0; c < 3; c++)
                colours[k][c] = get_f32(payload + 8 + (k - 1) * 12 + c * 4);
            colours[k][3] = 0.5f;
        }
        colour_top = n;
    }
    if (code == CMD_ADD_OPS && length >= 8) {
        int32_t count = get_i32(payload + 4);
        for (int32_t k = 0; k < count && 8 + (k + 1) * OP_UNIT_BYTES <= length; k++) {
            const uint8_t *p = payload + 8 + k * OP_UNIT_BYTES;
            unit u = {{get_f32(p), get_f32(p + 4), get_f32(p + 8)}, get_i32(p + 12)};
            ref.units.push_back(u);
        }
    }
}

// Reads what is waiting (wait_ms at most for it) and carries out every whole message.
void take_input(int wait_ms) {
    while (ref.input_open) {
        pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return;
        wait_ms = 0;
        std::memmove(ref.buffer, ref.buffer + ref.start, (size_t)(ref.end - ref.start));
        ref.end -= ref.start;
        ref.start = 0;
        ssize_t r = read(STDIN_FILENO, ref.buffer + ref.end, (size_t)(BLOCK_BYTES - ref.end));
        if (r <= 0) {
            ref.input_open = false;
            return;
        }
        ref.end += r;
        while (ref.end - ref.start >= MESSAGE_HEADER_BYTES) {
            int32_t length = get_i32(ref.buffer + ref.start + 4);
            if (length < 4 || length > PAYLOAD_MAX) std::exit(1);
            if (ref.end - ref.start < MESSAGE_HEADER_BYTES + length) break;
            take(ref.buffer + ref.start + MESSAGE_HEADER_BYTES, length);
            ref.start += MESSAGE_HEADER_BYTES + length;
        }
    }
}

// The scene's ops as one display list; the ops are let go afterwards.
void compile() {
    ref.list = glGenLists(1);
    glNewList(ref.list, GL_COMPILE);
    for (const unit &u : ref.units) {
        switch (u.op) {
        case OP_COLOUR_INDEX:
            glColor4fv(colour_of(integer_of(u)));
            break;
        case OP_BEGIN_TRIANGLES:
            glEnable(GL_LIGHTING);
            glBegin(GL_TRIANGLES);
            break;
        case OP_END_TRIANGLES:
            glEnd();
            glDisable(GL_LIGHTING);
            break;
        case OP_NORMAL:
            glNormal3fv(u.v);
            break;
        case OP_VECTOR:
            glVertex3fv(u.v);
            break;
        default:
            break;
        }
    }
    glEndList();
    std::vector<unit>().swap(ref.units);
}

void display() {
    if (!ref.shown) return;
    int start = ref.timing ? glutGet(GLUT_ELAPSED_TIME) : 0;
    glColor4f(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (ref.list == 0) compile();
    glCallList(ref.list);
    glutSwapBuffers();
    if (ref.timing)
        std::fprintf(stderr, "Rendering Time = %.3f \n",
                     (glutGet(GLUT_ELAPSED_TIME) - start) * 0.001);
}

void reshape(int width, int height) {
    ref.width = width;
    ref.height = height;
    glViewport(0, 0, width, height);
    load_projection();
    ref.redraw = true;
}

void idle() {
    take_input(0);
    if (ref.spin_step != 0) {
        ref.azimuth += (float)ref.spin_step * DEGREE;
        load_modelview();
        ref.redraw = true;
    }
    if (ref.redraw) {
        ref.redraw = false;
        glutPostRedisplay();
    } else {
        take_input(1); // the viewer yields the processor when idle; so does this
    }
}

void special_key(int key, int, int) {
    if (key == GLUT_KEY_LEFT) ref.spin_step--;
    if (key == GLUT_KEY_RIGHT) ref.spin_step++;
}

} // namespace

int main(int argc, char **argv) {
    glutInitWindowSize(500, 500);
    glutInit(&argc, argv);
    const char *title = "orv reference";
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-t") == 0) ref.timing = true;
        if (std::strcmp(argv[i], "-b") == 0 && i + 1 < argc) title = argv[++i];
    }
    setvbuf(stderr, nullptr, _IONBF, 0);
    ref.input_open = true;
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutCreateWindow(title);
    init_gl();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutIdleFunc(idle);
    glutSpecialFunc(special_key);
    glutMainLoop();
    return 0;
}
