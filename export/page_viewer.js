// The page's viewer: reads the scene (glTF binary, base64 in the element #orv-scene),
// draws each group's triangles, block boxes, lines, points and labels with WebGL 1 the
// way the viewer's window would (its camera, projection and background), and lets the
// reader turn (drag), zoom (wheel, + and -) and show or hide each group (the list at
// the top left). The address's fragment may name groups to hide or show at the start:
// scene.html#hide=Wireframes,Points or #show=... (a group's label or its object name),
// and #azimuth=DEG&dip=DEG&zoom=F for another first view. Nothing is fetched.
(function () {
  "use strict";

  function decode(text) {
    var raw = atob(text.replace(/\s+/g, ""));
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // The JSON and the binary chunk of a GLB.
  function readGlb(bytes) {
    var data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (data.getUint32(0, true) !== 0x46546c67) throw new Error("not a glTF binary");
    var jsonLength = data.getUint32(12, true);
    var json = JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength)));
    var bin = null;
    var at = 20 + jsonLength;
    if (at + 8 <= bytes.byteLength) {
      var binLength = data.getUint32(at, true);
      bin = bytes.subarray(at + 8, at + 8 + binLength);
    }
    return { json: json, bin: bin };
  }

  function accessorFloats(glb, index) {
    var a = glb.json.accessors[index];
    var view = glb.json.bufferViews[a.bufferView];
    var size = a.type === "VEC4" ? 4 : 3;
    var offset = glb.bin.byteOffset + (view.byteOffset || 0) + (a.byteOffset || 0);
    // NOTE: copied out, so the array starts at an offset a Float32Array accepts.
    return new Float32Array(glb.bin.buffer.slice(offset, offset + a.count * size * 4));
  }

  var glb = readGlb(decode(document.getElementById("orv-scene").textContent));
  var root = glb.json.nodes[glb.json.scenes[0].nodes[0]];
  var view = (root.extras && root.extras.orv_view) || {};

  var canvas = document.getElementById("orv-view");
  var overlay = document.getElementById("orv-labels");
  var gl = canvas.getContext("webgl", { antialias: false, preserveDrawingBuffer: true });
  var text2d = overlay.getContext("2d");
  if (!gl) {
    document.getElementById("orv-groups").textContent =
      "This browser shows no WebGL, which the scene needs (the .glb file opens elsewhere).";
    return;
  }

  var vertexShader =
    "attribute vec3 position; attribute vec3 normal; attribute vec4 colour;" +
    "uniform mat4 projection; uniform mat4 modelview; uniform float lit; uniform float pointSize;" +
    "varying vec4 shade; varying vec3 place;" +
    "void main() {" +
    "  place = position;" +
    "  gl_Position = projection * modelview * vec4(position, 1.0);" +
    "  gl_PointSize = pointSize;" +
    "  vec3 n = normalize(mat3(modelview) * normal);" +
    "  float light = 0.35 + 0.65 * abs(n.z);" +
    "  shade = vec4(colour.rgb * mix(1.0, light, lit), colour.a);" +
    "}";
  // The viewer's clip planes: a x + b y + c z + d >= 0 stays, the rest is cut away.
  var fragmentShader =
    "precision highp float; varying vec4 shade; varying vec3 place;" +
    "uniform vec4 planes[6]; uniform int planeCount;" +
    "void main() {" +
    "  for (int i = 0; i < 6; i++)" +
    "    if (i < planeCount && dot(planes[i], vec4(place, 1.0)) < 0.0) discard;" +
    "  gl_FragColor = shade;" +
    "}";

  function compile(kind, source) {
    var s = gl.createShader(kind);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return s;
  }
  var program = gl.createProgram();
  gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
  gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
  gl.linkProgram(program);
  gl.useProgram(program);
  var where = {
    position: gl.getAttribLocation(program, "position"),
    normal: gl.getAttribLocation(program, "normal"),
    colour: gl.getAttribLocation(program, "colour"),
    projection: gl.getUniformLocation(program, "projection"),
    modelview: gl.getUniformLocation(program, "modelview"),
    lit: gl.getUniformLocation(program, "lit"),
    pointSize: gl.getUniformLocation(program, "pointSize"),
    planes: gl.getUniformLocation(program, "planes"),
    planeCount: gl.getUniformLocation(program, "planeCount"),
  };
  var planes = (view.clip_planes || []).slice(0, 6);
  var planeValues = new Float32Array(24);
  planes.forEach(function (p, i) { planeValues.set(p, 4 * i); });
  gl.uniform4fv(where.planes, planeValues);
  gl.uniform1i(where.planeCount, planes.length);

  function buffer(values) {
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    gl.bufferData(gl.ARRAY_BUFFER, values, gl.STATIC_DRAW);
    return b;
  }

  // The groups: their primitives on the GPU, their labels, and the box of it all.
  var low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
  var groups = (root.children || []).map(function (index) {
    var node = glb.json.nodes[index];
    var extras = node.extras || {};
    var group = {
      name: node.name || "",
      object: extras.object || "",
      shown: extras.visible !== false,
      blended: !!extras.blended,
      primitives: [],
      labels: [],
    };
    if (node.mesh !== undefined) {
      glb.json.meshes[node.mesh].primitives.forEach(function (p) {
        var positions = accessorFloats(glb, p.attributes.POSITION);
        for (var k = 0; k < positions.length; k++) {
          low[k % 3] = Math.min(low[k % 3], positions[k]);
          high[k % 3] = Math.max(high[k % 3], positions[k]);
        }
        group.primitives.push({
          mode: p.mode === undefined ? 4 : p.mode,
          pointSize: (p.extras && p.extras.point_size) || 1,
          count: positions.length / 3,
          position: buffer(positions),
          normal: p.attributes.NORMAL !== undefined ? buffer(accessorFloats(glb, p.attributes.NORMAL)) : null,
          colour: buffer(accessorFloats(glb, p.attributes.COLOR_0)),
        });
      });
    }
    (node.children || []).forEach(function (child) {
      var label = glb.json.nodes[child];
      var e = label.extras || {};
      group.labels.push({ text: e.label || label.name, at: label.translation || [0, 0, 0],
                          colour: e.colour || [1, 1, 1, 1] });
    });
    return group;
  });

  // The camera: the viewer's own when the stream set one, else a fit to the box.
  var camera = {
    azimuth: view.azimuth || 0, dip: view.dip || 0,
    target: view.target || [0, 0, 0], eye: view.eye || [0, 0, 1],
    fov: view.fov === undefined ? 0.5 : view.fov, near: view.near || -0.1, far: view.far || -1,
  };
  if (!(camera.near < 0 && camera.far < camera.near && camera.eye[2] > 0) && low[0] <= high[0]) {
    var radius = 0.5 * Math.hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]) || 1;
    camera.fov = camera.fov > 0 ? camera.fov : 0.5;
    camera.target = [0, 1, 2].map(function (k) { return (low[k] + high[k]) / 2; });
    camera.eye = [0, 0, radius / Math.tan(camera.fov / 2)];
    camera.near = -Math.max(camera.eye[2] - 1.5 * radius, camera.eye[2] * 0.01);
    camera.far = -(camera.eye[2] + 1.5 * radius);
  }

  function readFragment() {
    var pairs = decodeURIComponent(location.hash.replace(/^#/, "")).split("&");
    pairs.forEach(function (pair) {
      var kv = pair.split("="), key = kv[0], value = kv.slice(1).join("=");
      if (key === "hide" || key === "show") {
        value.split(",").forEach(function (name) {
          groups.forEach(function (g) {
            if (g.name === name || g.object === name) g.shown = key === "show";
          });
        });
      } else if (key === "azimuth" && isFinite(parseFloat(value))) {
        camera.azimuth = parseFloat(value) * Math.PI / 180;
      } else if (key === "dip" && isFinite(parseFloat(value))) {
        camera.dip = parseFloat(value) * Math.PI / 180;
      } else if (key === "zoom" && parseFloat(value) > 0) {
        zoom(1 / parseFloat(value));
      }
    });
  }

  // The projection and model-view as the viewer builds them (column-major).
  function projection(width, height) {
    var a = height / width, q = new Float32Array(16);
    q[0] = a > 1 ? 1 : a;
    q[5] = a > 1 ? 1 / a : 1;
    var n = camera.near, f = camera.far, d = n - f;
    if (camera.fov !== 0) {
      var t = Math.tan(camera.fov / 2);
      q[10] = t * (n + f) / d;
      q[14] = -2 * t * n * f / d;
      q[11] = -t;
    } else {
      q[10] = -2 / d;
      q[14] = (n + f) / d;
      q[15] = 1;
    }
    return q;
  }

  function modelview() {
    var ca = Math.cos(camera.azimuth), sa = Math.sin(camera.azimuth);
    var cd = Math.cos(camera.dip), sd = Math.sin(camera.dip);
    var r = [ca, sa * cd, -sa * sd, 0, -sa, ca * cd, -ca * sd, 0, 0, sd, cd, 0, 0, 0, 0, 1];
    var t = camera.target, m = new Float32Array(16);
    for (var c = 0; c < 3; c++) for (var k = 0; k < 3; k++) m[4 * c + k] = r[4 * c + k];
    for (k = 0; k < 3; k++)
      m[12 + k] = -(r[k] * t[0] + r[4 + k] * t[1] + r[8 + k] * t[2]) - camera.eye[k];
    m[15] = 1;
    return m;
  }

  function zoom(factor) {
    var old = camera.eye[2];
    camera.eye[2] = old * factor;
    camera.near = Math.min(camera.near + old - camera.eye[2], -camera.eye[2] * 0.001);
    camera.far = camera.far + old - camera.eye[2];
  }

  function drawPrimitive(p) {
    gl.bindBuffer(gl.ARRAY_BUFFER, p.position);
    gl.vertexAttribPointer(where.position, 3, gl.FLOAT, false, 0, 0);
    gl.bindBuffer(gl.ARRAY_BUFFER, p.colour);
    gl.vertexAttribPointer(where.colour, 4, gl.FLOAT, false, 0, 0);
    if (p.normal) {
      gl.enableVertexAttribArray(where.normal);
      gl.bindBuffer(gl.ARRAY_BUFFER, p.normal);
      gl.vertexAttribPointer(where.normal, 3, gl.FLOAT, false, 0, 0);
    } else {
      gl.disableVertexAttribArray(where.normal);
      gl.vertexAttrib3f(where.normal, 0, 0, 1);
    }
    gl.uniform1f(where.lit, p.normal ? 1 : 0);
    gl.uniform1f(where.pointSize, p.pointSize);
    gl.drawArrays(p.mode, 0, p.count);
  }

  function draw() {
    var width = window.innerWidth, height = window.innerHeight;
    canvas.width = overlay.width = width;
    canvas.height = overlay.height = height;
    gl.viewport(0, 0, width, height);
    var bg = view.background || [0, 0, 0, 1];
    gl.clearColor(bg[0], bg[1], bg[2], 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    var p = projection(width, height), m = modelview();
    gl.uniformMatrix4fv(where.projection, false, p);
    gl.uniformMatrix4fv(where.modelview, false, m);
    gl.enableVertexAttribArray(where.position);
    gl.enableVertexAttribArray(where.colour);
    // Opaque groups first, then the blended ones without depth writes, as the viewer.
    [false, true].forEach(function (pass) {
      if (pass) { gl.enable(gl.BLEND); gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA); gl.depthMask(false); }
      groups.forEach(function (g) {
        if (g.shown && g.blended === pass) g.primitives.forEach(drawPrimitive);
      });
      gl.disable(gl.BLEND);
      gl.depthMask(true);
    });
    text2d.clearRect(0, 0, width, height);
    text2d.font = "12px Helvetica, Arial, sans-serif";
    groups.forEach(function (g) {
      if (!g.shown) return;
      g.labels.forEach(function (label) {
        for (var i = 0; i < planes.length; i++) {
          var q = planes[i];
          if (q[0] * label.at[0] + q[1] * label.at[1] + q[2] * label.at[2] + q[3] < 0) return;
        }
        var v = [0, 1, 2, 3].map(function (row) {
          var e = [0, 1, 2, 3].map(function (k) {
            return m[4 * k + row] * (k < 3 ? label.at[k] : 1);
          });
          return e[0] + e[1] + e[2] + e[3];
        });
        var clip = [0, 1, 2, 3].map(function (row) {
          return p[row] * v[0] + p[4 + row] * v[1] + p[8 + row] * v[2] + p[12 + row] * v[3];
        });
        if (!(clip[3] > 0)) return;
        var c = label.colour;
        text2d.fillStyle = "rgb(" + [c[0], c[1], c[2]].map(function (x) { return Math.round(255 * x); }).join(",") + ")";
        text2d.fillText(label.text, (clip[0] / clip[3] + 1) / 2 * width, (1 - clip[1] / clip[3]) / 2 * height);
      });
    });
  }

  // The list of groups, each shown or hidden with its box.
  function makeList() {
    var list = document.getElementById("orv-groups");
    groups.forEach(function (g) {
      var row = document.createElement("label");
      var box = document.createElement("input");
      box.type = "checkbox";
      box.checked = g.shown;
      box.addEventListener("change", function () { g.shown = box.checked; draw(); });
      g.box = box;
      row.appendChild(box);
      row.appendChild(document.createTextNode(" " + g.name));
      list.appendChild(row);
    });
  }

  var dragging = null;
  canvas.addEventListener("mousedown", function (e) { dragging = [e.clientX, e.clientY]; });
  window.addEventListener("mouseup", function () { dragging = null; });
  window.addEventListener("mousemove", function (e) {
    if (!dragging) return;
    camera.azimuth += (e.clientX - dragging[0]) * 0.01;
    camera.dip = Math.min(Math.PI, Math.max(0, camera.dip - (e.clientY - dragging[1]) * 0.01));
    dragging = [e.clientX, e.clientY];
    draw();
  });
  canvas.addEventListener("wheel", function (e) {
    e.preventDefault();
    zoom(Math.exp(e.deltaY * 0.001));
    draw();
  }, { passive: false });
  window.addEventListener("keydown", function (e) {
    var turns = { ArrowLeft: [-0.05, 0], ArrowRight: [0.05, 0], ArrowUp: [0, -0.05], ArrowDown: [0, 0.05] };
    if (turns[e.key]) {
      camera.azimuth += turns[e.key][0];
      camera.dip = Math.min(Math.PI, Math.max(0, camera.dip + turns[e.key][1]));
    } else if (e.key === "+" || e.key === "=") zoom(0.9);
    else if (e.key === "-") zoom(1 / 0.9);
    else return;
    draw();
  });
  window.addEventListener("resize", draw);
  window.addEventListener("hashchange", function () {
    readFragment();
    groups.forEach(function (g) { g.box.checked = g.shown; });
    draw();
  });

  readFragment();
  makeList();
  draw();
  // For scripts: show or hide a group by name, and draw again.
  window.orv = {
    groups: groups,
    show: function (name, shown) {
      groups.forEach(function (g) {
        if (g.name === name || g.object === name) { g.shown = shown; g.box.checked = shown; }
      });
      draw();
    },
  };
})();
