/*
 * Draws batched 2D quads and triangle strips through OpenGL ES 2. A frame runs from
 * deviceBeginFrame through clip, projection and draw calls to deviceEndFrame; the draw calls only
 * copy their vertices and state into m_frameVertices and m_gathered, and submit later uploads the
 * vertices in one buffer and replays the calls in order. Because drawing is deferred, whatever
 * changes a texture or the projection that gathered calls depend on has to submit first. The clear
 * is deferred too, so that it can be left out when an opaque quad covers the viewport. Textures
 * pass through deviceUpload, deviceSampler and deviceRelease, while deviceReset rebuilds
 * everything after a lost context.
 */
#include "render/GLES2Renderer.h"

#include "base/Log.h"
#include "render/Image.h"
#include "render/Texture2D.h"

// The ES 3 header only for the sync calls' types; they are looked up at run time.
#include <GLES3/gl3.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace eng
{
namespace
{

// These slots are bound to the shader's names in linkProgram and used again when applyState and
// submit set the vertex pointers, so both sides must agree on them.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kTexCoordAttribute = 1;
constexpr GLuint kColorAttribute = 2;

const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_projection;
varying vec2 v_texCoord;
varying vec4 v_color;
void main()
{
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Repeating ground textures get coordinates in the hundreds; keep them exact where we can.
const char* const kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main()
{
    gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// Returns 0 on failure, after logging the driver's message and deleting the shader, so the caller
// has nothing to free. At most 1023 characters of the message are kept.
GLuint compileShader(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        char info[1024] = {};
        glGetShaderInfoLog(shader, sizeof(info), nullptr, info);
        log("GLES2Renderer: shader does not compile: %s", info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint linkProgram()
{
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex == 0 || fragment == 0)
    {
        // One of the two may have compiled. Deleting both is fine because GL ignores the name 0.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute locations take effect only at link time, so these calls must come before
    // glLinkProgram.
    glBindAttribLocation(program, kPositionAttribute, "a_position");
    glBindAttribLocation(program, kTexCoordAttribute, "a_texCoord");
    glBindAttribLocation(program, kColorAttribute, "a_color");
    glLinkProgram(program);
    // A shader still attached to a program is only marked for deletion and goes when the program
    // does, so the success and failure paths below need not mention the shaders again.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        char info[1024] = {};
        glGetProgramInfoLog(program, sizeof(info), nullptr, info);
        log("GLES2Renderer: shader program does not link: %s", info);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// A power of two has a single bit set, so clearing its lowest bit leaves nothing: 256 & 255 is 0,
// while 100 & 99 is 96. Zero and negative numbers are ruled out first.
bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Rounds up by doubling from 1: 100 gives 128, 256 stays 256, and 0 or less gives 1. The argument
// must not exceed 2^30, the largest power of two a 32-bit int can hold.
int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
    {
        p <<= 1;
    }
    return p;
}

// Matches whole words in the space-separated list, since one extension's name can be the beginning
// of a longer one. A partial hit is stepped over and the search goes on behind it.
bool hasExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions)
    {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + length, name))
    {
        // The test for the start of the string comes first, so p[-1] is read only when there is a
        // character before p.
        const bool startsWord = p == extensions || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord)
        {
            return true;
        }
    }
    return false;
}

/// The major version of an "OpenGL ES M.m ..." version string, 2 when it cannot be read.
int esMajorVersion()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 2;
    int minor = 0;
    if (version && std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2)
    {
        return major;
    }
    return 2;
}

/// True when every texel of RGBA pixels is fully opaque (an empty picture is not).
bool hasOnlyOpaquePixels(const std::vector<uint8_t>& rgba)
{
    if (rgba.size() < 4)
    {
        return false;
    }
    for (size_t i = 3; i < rgba.size(); i += 4)
    {
        if (rgba[i] != 255)
        {
            return false;
        }
    }
    return true;
}

/// How long the end of a frame waits for the one before it; a driver that takes longer is
/// stuck, and the frame goes on rather than hang the game.
constexpr GLuint64 kFenceTimeoutNs = 2'000'000'000;

} // namespace

// Kept in m_sync only when all three functions were found, so a non-null m_sync is enough to call
// any of them. lastFence stays null until the first frame has ended.
struct GLES2Renderer::SyncCalls
{
    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;
    GLsync lastFence = nullptr; ///< set after the last frame handed over
};

// Needs a current GL context. When setup fails part way, whatever was created is deleted and its
// names are zeroed, which keeps the destructor from deleting it again.
GLES2Renderer::GLES2Renderer(ProcAddressFn procAddress) : m_procAddress(procAddress)
{
    queryLimits();
    m_valid = createDeviceObjects();
    if (!m_valid)
    {
        destroyDeviceObjects();
    }
}

std::unique_ptr<GLES2Renderer> GLES2Renderer::create(ProcAddressFn procAddress)
{
    auto renderer = std::make_unique<GLES2Renderer>(procAddress);
    if (!renderer->isValid())
    {
        return nullptr;
    }
    return renderer;
}

GLES2Renderer::~GLES2Renderer()
{
    releaseAllDeviceTextures();
    // The fence is deleted by hand because SyncCalls has no destructor that would do it.
    if (m_sync && m_sync->lastFence)
    {
        m_sync->deleteSync(m_sync->lastFence);
    }
    destroyDeviceObjects();
}

// Chooses between the two ways boundFramesInFlight can work. Both the lookup function and an ES 3
// context are required, because a driver may return an address for a function that the current
// context does not support.
void GLES2Renderer::findSyncCalls()
{
    m_sync.reset();
    m_framesInFlight = 0;
    if (!m_procAddress || esMajorVersion() < 3)
    {
        return;
    }
    auto sync = std::make_unique<SyncCalls>();
    sync->fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(m_procAddress("glFenceSync"));
    sync->clientWaitSync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(m_procAddress("glClientWaitSync"));
    sync->deleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(m_procAddress("glDeleteSync"));
    if (sync->fenceSync && sync->clientWaitSync && sync->deleteSync)
    {
        m_sync = std::move(sync);
    }
}

// Keeps the CPU from running far ahead of the GPU. With fences, the end of frame N waits for the
// fence of frame N-1 and then sets its own, so only frame N is normally left in the queue.
void GLES2Renderer::boundFramesInFlight()
{
    if (!m_sync)
    {
        // Without fences only a full finish is known to end a frame; every second frame
        // keeps the queue at two.
        if (++m_framesInFlight >= 2)
        {
            glFinish();
            m_framesInFlight = 0;
        }
        else
        {
            glFlush();
        }
        return;
    }
    if (m_sync->lastFence)
    {
        // The flush bit makes sure the fence itself has reached the GPU, as otherwise the wait
        // could last until the timeout. A timeout is not reported as GL_WAIT_FAILED, so it passes
        // without a log line, and the old fence is dropped either way.
        if (m_sync->clientWaitSync(m_sync->lastFence, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceTimeoutNs) ==
            GL_WAIT_FAILED)
        {
            log("GLES2Renderer: waiting for the last frame failed");
        }
        m_sync->deleteSync(m_sync->lastFence);
    }
    m_sync->lastFence = m_sync->fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_framesInFlight = 1;
    // Start the frame now, while the next one is built.
    glFlush();
}

// Runs before createDeviceObjects, both at construction and after a context loss, since a new
// context may have other limits. findSyncCalls must come before the log line, which reports its
// result.
void GLES2Renderer::queryLimits()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    m_npotRepeat = esMajorVersion() >= 3 || hasExtension("GL_OES_texture_npot");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A query that yields nothing useful falls back to 2048.
    m_maxTextureSize = maxSize > 0 ? maxSize : 2048;
    findSyncCalls();
    log("GLES2Renderer: %s, textures up to %d, %s, frames bounded by %s", version ? version : "unknown GL",
        m_maxTextureSize, m_npotRepeat ? "any size repeats" : "repeating textures resampled to powers of two",
        m_sync ? "fences" : "glFinish");
}

// On failure the objects made so far stay in the members, and the caller must run
// destroyDeviceObjects to free them.
bool GLES2Renderer::createDeviceObjects()
{
    m_program = linkProgram();
    if (m_program == 0)
    {
        return false;
    }
    m_projectionLocation = glGetUniformLocation(m_program, "u_projection");
    m_textureLocation = glGetUniformLocation(m_program, "u_texture");

    glGenBuffers(1, &m_vertexBuffer);
    glGenBuffers(1, &m_indexBuffer);
    // Two triangles per quad, corners in the order bottom left, bottom right, top left, top right.
    std::vector<GLushort> indices(kMaxQuadsPerBatch * 6);
    for (size_t q = 0; q < kMaxQuadsPerBatch; ++q)
    {
        // Quad 0 gets 0, 1, 2, 2, 1, 3 and quad 1 gets 4, 5, 6, 6, 5, 7. Both triangles share the
        // diagonal from bottom right to top left.
        const auto base = static_cast<GLushort>(q * 4);
        const GLushort quad[6] = {base,
                                  static_cast<GLushort>(base + 1),
                                  static_cast<GLushort>(base + 2),
                                  static_cast<GLushort>(base + 2),
                                  static_cast<GLushort>(base + 1),
                                  static_cast<GLushort>(base + 3)};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                 indices.data(), GL_STATIC_DRAW);

    // Untextured draws bind this single white texel: multiplying by it leaves the vertex colour as
    // it is, so one shader serves both kinds of draw.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    // Sampled as the pictures are (one texel reads the same either way): a software driver
    // makes drawing code per sampling state, and plain fills then need none of their own.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

    // GL keeps an error flag until it is read, so one check here covers all the buffer and texture
    // calls above.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        log("GLES2Renderer: GL error 0x%x while setting up", error);
        return false;
    }
    applyState();
    return true;
}

// Zeroes the names after deleting, so it can be called again, or after a setup that stopped half
// way, without harm.
void GLES2Renderer::destroyDeviceObjects()
{
    if (m_program != 0)
    {
        glDeleteProgram(m_program);
    }
    if (m_vertexBuffer != 0)
    {
        glDeleteBuffers(1, &m_vertexBuffer);
    }
    if (m_indexBuffer != 0)
    {
        glDeleteBuffers(1, &m_indexBuffer);
    }
    if (m_whiteTexture != 0)
    {
        glDeleteTextures(1, &m_whiteTexture);
    }
    m_program = m_vertexBuffer = m_indexBuffer = m_whiteTexture = 0;
}

// Sets all the state that submit relies on without setting it again, at setup and at the start of
// each drawn frame, so GL calls made by others between frames do not leak into the drawing.
void GLES2Renderer::applyState()
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_program);
    glUniform1i(m_textureLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    // glVertexAttribPointer records the buffer bound at the time of the call, so the vertex buffer
    // must be bound before the pointers are set.
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glEnableVertexAttribArray(kPositionAttribute);
    glEnableVertexAttribArray(kTexCoordAttribute);
    glEnableVertexAttribArray(kColorAttribute);
    glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    // The four colour bytes are normalised, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

// An empty world rectangle is ignored, leaving the former projection in place, since the scale
// below divides by its size.
void GLES2Renderer::deviceProjection()
{
    const Rect& world = getWorldRect();
    if (!drawsNow() || world.size.width <= 0.0f || world.size.height <= 0.0f)
    {
        return;
    }
    submit(); // what was gathered goes with the projection it was drawn in
    // Column-major orthographic projection of the world rectangle onto clip space.
    const float sx = 2.0f / world.size.width;
    const float sy = 2.0f / world.size.height;
    // clang-format off
    const GLfloat matrix[16] = {
        sx, 0.0f, 0.0f, 0.0f,
        0.0f, sy, 0.0f, 0.0f,
        0.0f, 0.0f, -1.0f, 0.0f,
        -1.0f - world.origin.x * sx, -1.0f - world.origin.y * sy, 0.0f, 1.0f,
    };
    // clang-format on
    glUseProgram(m_program);
    glUniformMatrix4fv(m_projectionLocation, 1, GL_FALSE, matrix);
    const Rect& viewport = getViewport();
    glViewport(static_cast<GLint>(std::lround(viewport.origin.x)),
               static_cast<GLint>(std::lround(viewport.origin.y)),
               static_cast<GLsizei>(std::lround(viewport.size.width)),
               static_cast<GLsizei>(std::lround(viewport.size.height)));
}

// Nothing is cleared here: the colour is stored and m_clearPending set, and clearOnce does the
// work once the first submit or the end of the frame needs it. Calls left over from an unfinished
// frame are dropped, which also means the submit inside deviceProjection finds nothing to draw.
void GLES2Renderer::deviceBeginFrame(const Color4F& clearColor)
{
    m_hasFrame = false;
    m_frameVertexUploads = 0;
    m_frameClears = 0;
    m_frameOpaqueDraws = 0;
    m_frameVertices.clear();
    m_gathered.clear();
    if (!drawsNow())
    {
        m_keptFrame.clear(); // a picture of an earlier frame would be a wrong one
        return;
    }
    applyState();
    m_clearColor = clearColor;
    m_clearPending = true;
    m_viewportCovered = false;
    deviceProjection();
}

// Clears at most once per frame, just before the first drawing reaches the device. The bars around
// the viewport become black and the viewport gets the clear colour; each part is skipped when it
// is not needed.
void GLES2Renderer::clearOnce()
{
    if (!m_clearPending)
    {
        return;
    }
    m_clearPending = false;
    const PixelRect inside = worldToPixels(getWorldRect());
    const Size& framebuffer = getFramebufferSize();
    // There are bars when the world's pixels leave any edge of the framebuffer free. A world at x
    // 100 and 600 wide in a framebuffer 800 wide ends at 700, so it has bars on both sides.
    const bool bars = inside.x > 0 || inside.y > 0 ||
                      inside.x + inside.width < static_cast<int>(std::lround(framebuffer.width)) ||
                      inside.y + inside.height < static_cast<int>(std::lround(framebuffer.height));
    if (bars)
    {
        // glClear obeys the scissor, and one left from earlier drawing would keep the black out of
        // the bars.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ++m_frameClears;
    }
    // Opaque drawing over the whole viewport is already gathered at this point, so the clear
    // colour would be painted over entirely. The bars above lie outside that drawing and are still
    // cleared.
    if (!m_viewportCovered)
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(inside.x, inside.y, inside.width, inside.height);
        glClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
        glClear(GL_COLOR_BUFFER_BIT);
        ++m_frameClears;
    }
}

// Says whether the texture itself lets nothing through; the alpha of the vertex colours is checked
// separately in gather.
bool GLES2Renderer::isOpaqueObject(unsigned object) const
{
    return object == m_whiteTexture || m_opaqueObjects.count(object) != 0;
}

// Errs on the side of false, which costs only a clear that could have been spared. A single quad
// must cover the world on its own: two quads that each cover half do not count, nor does a rotated
// one. vertexCount is taken in groups of four.
bool GLES2Renderer::coversWorld(const Vertex* vertices, size_t vertexCount) const
{
    const Rect& world = getWorldRect();
    for (size_t q = 0; q + 4 <= vertexCount; q += 4)
    {
        // Bottom left, bottom right, top left, top right: an upright rectangle (flipped or not).
        const Vertex* v = vertices + q;
        if (v[0].y != v[1].y || v[2].y != v[3].y || v[0].x != v[2].x || v[1].x != v[3].x)
        {
            continue;
        }
        if (std::min(v[0].x, v[1].x) <= world.getMinX() && std::max(v[0].x, v[1].x) >= world.getMaxX() &&
            std::min(v[0].y, v[2].y) <= world.getMinY() && std::max(v[0].y, v[2].y) >= world.getMaxY())
        {
            return true;
        }
    }
    return false;
}

// Records one draw together with the scissor of the moment, so later clip changes do not affect
// it. Texture pixels that deviceUpload put off are uploaded here, at their first use.
void GLES2Renderer::gather(unsigned mode, Texture2D* texture, const Vertex* vertices, size_t vertexCount)
{
    const unsigned object = deviceObjectOf(texture);
    if (object != 0 && m_unfilled.erase(object) != 0)
    {
        // A failed fill leaves the name: it samples black, as a texture the device refused.
        fillTexture(*texture, object);
    }
    const unsigned drawn = object != 0 ? object : m_whiteTexture;
    // The shader multiplies texel by vertex colour, so the result is opaque only if both are. Such
    // a draw can go without blending, as blending with alpha 1 would replace the target anyway.
    const bool opaque = isOpaqueObject(drawn) &&
                        std::all_of(vertices, vertices + vertexCount, [](const Vertex& v) { return v.color.a == 255; });
    // The covering quad need not be the first draw of the frame: whatever was gathered before it
    // gets painted over. Strips are left out because coversWorld reads its vertices as separate
    // quads.
    if (opaque && mode == GL_TRIANGLES && !m_viewportCovered)
    {
        // Unclipped over the whole viewport: nothing of the clear colour can show.
        const PixelRect inside = worldToPixels(getWorldRect());
        m_viewportCovered = m_scissor.x == inside.x && m_scissor.y == inside.y && m_scissor.width == inside.width &&
                            m_scissor.height == inside.height && coversWorld(vertices, vertexCount);
    }
    // The size of m_frameVertices before the insert is the index of this call's first vertex, so
    // the record must be made before the vertices are appended.
    m_gathered.push_back({mode, drawn, m_frameVertices.size(), vertexCount, m_scissor, !opaque});
    m_frameVertices.insert(m_frameVertices.end(), vertices, vertices + vertexCount);
}

// Sends all gathered calls to the device in the order they were made, which blending depends on,
// and leaves both lists empty. It may run several times in a frame, and each run is counted as a
// vertex upload.
void GLES2Renderer::submit()
{
    if (m_gathered.empty())
    {
        return;
    }
    clearOnce();
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_frameVertices.size() * sizeof(Vertex)),
                 m_frameVertices.data(), GL_STREAM_DRAW);
    ++m_frameVertexUploads;
    glEnable(GL_SCISSOR_TEST);
    // The previous call, used to skip state changes that would alter nothing. It is null for the
    // first call, which therefore sets its texture and scissor whatever clearOnce or a texture
    // upload left behind.
    const GatheredDraw* last = nullptr;
    for (const GatheredDraw& draw : m_gathered)
    {
        if (!last || last->texture != draw.texture)
        {
            glBindTexture(GL_TEXTURE_2D, draw.texture);
        }
        // Blending is on when a submit starts, so the first call needs a change only if it is
        // opaque.
        if (!last ? !draw.blend : last->blend != draw.blend)
        {
            if (draw.blend)
            {
                glEnable(GL_BLEND);
            }
            else
            {
                glDisable(GL_BLEND);
            }
        }
        m_frameOpaqueDraws += draw.blend ? 0 : 1;
        const PixelRect& s = draw.scissor;
        if (!last || last->scissor.x != s.x || last->scissor.y != s.y || last->scissor.width != s.width ||
            last->scissor.height != s.height)
        {
            glScissor(s.x, s.y, s.width, s.height);
        }
        // ES 2 has no base vertex: the attributes start at the call's range instead, so the
        // quad indices stay the same for every call.
        const size_t base = draw.first * sizeof(Vertex);
        glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(base + offsetof(Vertex, x)));
        glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(base + offsetof(Vertex, u)));
        glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<const void*>(base + offsetof(Vertex, color)));
        if (draw.mode == GL_TRIANGLES)
        {
            // Four vertices make six indices, so 8 vertices draw 12. The count must stay within
            // kMaxQuadsPerBatch quads, as the index buffer holds no more.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(draw.count / 4 * 6), GL_UNSIGNED_SHORT,
                           nullptr);
        }
        else
        {
            glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(draw.count));
        }
        last = &draw;
    }
    if (last && !last->blend)
    {
        glEnable(GL_BLEND); // blending is the state every submit starts from
    }
    m_gathered.clear();
    m_frameVertices.clear();
}

// Tells callers that are about to change or delete a texture whether waiting calls still need it
// as it is, so that they submit only when they must.
bool GLES2Renderer::gatheredUse(unsigned textureObject) const
{
    return std::any_of(m_gathered.begin(), m_gathered.end(),
                       [&](const GatheredDraw& draw) { return draw.texture == textureObject; });
}

void GLES2Renderer::deviceDrawQuads(Texture2D* texture, const Vertex* vertices, size_t quadCount)
{
    if (!drawsNow())
    {
        return;
    }
    gather(GL_TRIANGLES, texture, vertices, quadCount * 4);
}

void GLES2Renderer::deviceDrawStrip(Texture2D* texture, const Vertex* vertices, size_t vertexCount)
{
    if (!drawsNow())
    {
        return;
    }
    gather(GL_TRIANGLE_STRIP, texture, vertices, vertexCount);
}

// Only stores the rectangle in pixels. The device sees it when submit replays the calls gathered
// under it, so a change of clip does not force a submit.
void GLES2Renderer::deviceClip(const Rect* worldRect)
{
    if (!drawsNow())
    {
        return;
    }
    // Without a clip the scissor is the viewport, which keeps the letterbox bars clean.
    m_scissor = worldToPixels(worldRect ? *worldRect : getWorldRect());
}

void GLES2Renderer::deviceEndFrame()
{
    if (!drawsNow())
    {
        return;
    }
    // submit returns early when nothing was gathered, so a frame without draws would never be
    // cleared if this were left to it.
    clearOnce();
    submit();
    m_lastFrameVertexUploads = m_frameVertexUploads;
    m_lastFrameClears = m_frameClears;
    m_lastFrameOpaqueDraws = m_frameOpaqueDraws;
    m_hasFrame = true;
    if (m_keepLastFrame)
    {
        // The read must follow submit, or the last calls would be missing from the picture. If it
        // fails, m_keptFrame is left empty and readPixels reads the framebuffer instead.
        readFramebuffer(m_keptFrame, m_keptWidth, m_keptHeight);
    }
    boundFramesInFlight();
}

// Prefers the copy kept at the end of the last frame. Without one it reads the framebuffer, but
// only between frames, because during a frame the gathered calls have not been drawn there yet.
bool GLES2Renderer::readPixels(std::vector<uint8_t>& rgba, int& width, int& height)
{
    if (m_keepLastFrame && !m_keptFrame.empty())
    {
        rgba = m_keptFrame;
        width = m_keptWidth;
        height = m_keptHeight;
        return true;
    }
    if (!m_hasFrame || isInFrame())
    {
        log("GLES2Renderer: no finished frame to read");
        return false;
    }
    return readFramebuffer(rgba, width, height);
}

// Gives tightly packed RGBA rows with the top row first. On failure rgba is left empty, though
// width and height are already set.
bool GLES2Renderer::readFramebuffer(std::vector<uint8_t>& rgba, int& width, int& height) const
{
    const Size& framebuffer = getFramebufferSize();
    width = static_cast<int>(std::lround(framebuffer.width));
    height = static_cast<int>(std::lround(framebuffer.height));
    if (width <= 0 || height <= 0)
    {
        rgba.clear();
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomFirst(rowBytes * static_cast<size_t>(height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    if (glGetError() != GL_NO_ERROR)
    {
        log("GLES2Renderer: cannot read the framebuffer");
        rgba.clear();
        return false;
    }
    rgba.resize(bottomFirst.size());
    for (int row = 0; row < height; ++row)
    {
        // GL returns the bottom row first, so the rows are copied in reverse: with a height of 3,
        // row 0 comes from row 2.
        std::memcpy(rgba.data() + static_cast<size_t>(row) * rowBytes,
                    bottomFirst.data() + static_cast<size_t>(height - 1 - row) * rowBytes, rowBytes);
    }
    return true;
}

// Returns the name the texture has from now on, or 0 when the upload failed. In that case the
// object is deleted even if it was passed in as existing, so the caller must not go on using the
// old name.
unsigned GLES2Renderer::deviceUpload(Texture2D& texture, unsigned existing)
{
    GLuint object = existing;
    if (object == 0)
    {
        glGenTextures(1, &object);
    }
    else if (gatheredUse(object))
    {
        submit(); // the calls gathered so far draw with the old pixels
    }
    if (!m_rasterising)
    {
        // Pixels nothing draws yet need no device copy: they go up when a drawn frame binds them.
        m_unfilled.insert(object);
        return object;
    }
    m_unfilled.erase(object);
    if (!fillTexture(texture, object))
    {
        glDeleteTextures(1, &object);
        return 0;
    }
    return object;
}

// Changes filter and wrap in place where it can, and uploads the pixels again only when the stored
// size would differ.
unsigned GLES2Renderer::deviceSampler(Texture2D& texture, unsigned existing)
{
    if (m_unfilled.count(existing) != 0)
    {
        return existing; // its pixels go up when first drawn, sampled as the texture says then
    }
    // Without repeats of any size, a picture whose sizes are not powers of two is kept at
    // other sizes while it repeats: switching needs its pixels again.
    const int w = texture.getPixelsWide();
    const int h = texture.getPixelsHigh();
    // Compares the size stored when clamped with the size stored when repeating. With a limit of
    // 2048, a width of 256 is 256 both ways and 3000 is 2048 both ways, but 100 would become 128
    // and needs a new upload.
    const bool sizeKept = m_npotRepeat || (std::min(w, m_maxTextureSize) == std::min(nextPowerOfTwo(w), m_maxTextureSize) &&
                                           std::min(h, m_maxTextureSize) == std::min(nextPowerOfTwo(h), m_maxTextureSize));
    if (existing == 0 || !drawsNow() || !sizeKept)
    {
        return deviceUpload(texture, existing);
    }
    if (gatheredUse(existing))
    {
        submit(); // the calls gathered so far sample as before
    }
    int width = 0;
    int height = 0;
    deviceSize(texture, width, height);
    glBindTexture(GL_TEXTURE_2D, existing);
    applySampler(texture, width, height);
    return existing;
}

// The size at which the device keeps the picture. On a device that repeats only powers of two,
// with a limit of 2048, a repeating 300x200 picture is kept at 512x256, while a clamped one stays
// 300x200.
void GLES2Renderer::deviceSize(const Texture2D& texture, int& width, int& height) const
{
    width = std::min(texture.getPixelsWide(), m_maxTextureSize);
    height = std::min(texture.getPixelsHigh(), m_maxTextureSize);
    if (texture.isRepeat() && !m_npotRepeat)
    {
        width = std::min(nextPowerOfTwo(texture.getPixelsWide()), m_maxTextureSize);
        height = std::min(nextPowerOfTwo(texture.getPixelsHigh()), m_maxTextureSize);
    }
}

// Works on the texture currently bound, so the caller binds first. width and height are the sizes
// stored on the device, not the picture's own.
void GLES2Renderer::applySampler(const Texture2D& texture, int width, int height) const
{
    // Repeating needs power-of-two sizes on plain ES 2; a picture too large for the device
    // cannot always be both, so it is clamped instead.
    const bool repeat = texture.isRepeat() && (m_npotRepeat || (isPowerOfTwo(width) && isPowerOfTwo(height)));
    const GLint filter = texture.isLinearFilter() ? GL_LINEAR : GL_NEAREST;
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    // Only level 0 is ever uploaded, and GL's default minifying filter expects mipmaps; without
    // this the texture would be incomplete and sample black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Resamples if the device needs another size, uploads, and notes whether the pixels are all
// opaque. On false the object still exists, and deviceUpload and gather each decide what becomes
// of it.
bool GLES2Renderer::fillTexture(Texture2D& texture, unsigned object)
{
    m_opaqueObjects.erase(object); // until these pixels are known to be
    int width = texture.getPixelsWide();
    int height = texture.getPixelsHigh();
    const std::vector<uint8_t>* pixels = &texture.getPixels();
    // Declared out here because pixels may point to it until the end of the method.
    std::vector<uint8_t> resampled;
    int targetWidth = 0;
    int targetHeight = 0;
    deviceSize(texture, targetWidth, targetHeight);
    if (targetWidth != width || targetHeight != height)
    {
        const char* name = texture.getPath().empty() ? "texture" : texture.getPath().c_str();
        log("GLES2Renderer: %s resampled from %dx%d to %dx%d", name, width, height, targetWidth,
            targetHeight);
        resampled = resampleImage(*pixels, width, height, targetWidth, targetHeight, texture.isRepeat());
        if (resampled.empty())
        {
            return false;
        }
        pixels = &resampled;
        width = targetWidth;
        height = targetHeight;
    }
    while (glGetError() != GL_NO_ERROR)
    {
        // Earlier errors are not this upload's.
    }
    glBindTexture(GL_TEXTURE_2D, object);
    applySampler(texture, width, height);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        log("GLES2Renderer: cannot upload a %dx%d texture (GL error 0x%x)", width, height, error);
        return false;
    }
    // Must come before the pixels are released below, since pixels may still point into the
    // texture's own memory.
    if (hasOnlyOpaquePixels(*pixels))
    {
        m_opaqueObjects.insert(object);
    }
    // The device holds them now; a picture file's pixels are decoded again if ever needed.
    texture.releaseReloadablePixels();
    return true;
}

void GLES2Renderer::deviceRelease(unsigned deviceObject)
{
    if (deviceObject != 0)
    {
        // A gathered call holds only the texture's name, so it has to be drawn before the object
        // is deleted.
        if (gatheredUse(deviceObject))
        {
            submit();
        }
        m_unfilled.erase(deviceObject);
        // GL may give a deleted name to a new texture. A stale entry here would make that texture
        // draw without blending, whatever its alpha.
        m_opaqueObjects.erase(deviceObject);
        const GLuint object = deviceObject;
        glDeleteTextures(1, &object);
    }
}

// Expects the new context to be current. The names are forgotten before anything is created,
// because the new context may hand out the same numbers again. Gathered calls are dropped rather
// than submitted, as their textures no longer exist.
void GLES2Renderer::deviceReset()
{
    // The old objects went with the lost context; only forget their names.
    m_program = m_vertexBuffer = m_indexBuffer = m_whiteTexture = 0;
    m_hasFrame = false;
    m_keptFrame.clear();
    m_unfilled.clear();
    m_opaqueObjects.clear();
    m_clearPending = false;
    m_gathered.clear();
    m_frameVertices.clear();
    // The fence went with the context too: the sync calls are looked up afresh.
    queryLimits();
    m_valid = createDeviceObjects();
    if (!m_valid)
    {
        log("GLES2Renderer: cannot rebuild after the context was lost");
        destroyDeviceObjects();
    }
}

} // namespace eng
