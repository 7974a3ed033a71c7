// Which renderer draws on this Windows machine, found by trying each before the first view
// is made: Direct3D 11, then OpenGL, then Qt Quick's software renderer. A renderer counts
// only when its device can be made, every shader of the scene graph compiles for it, and
// a frame it clears comes back in the colour asked for: a driver that makes a device but
// compiles nothing (Wine's shader compiler, some virtual machines) or draws black is
// passed over.
#include "renderer_choice.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <rhi/qrhi.h>
#include <rhi/qshader.h>

// clang-format off
#include <windows.h>
#include <d3dcommon.h>
#include <GL/gl.h>
// clang-format on

#include <memory>

namespace tamrik::engine {

namespace {

using namespace Qt::StringLiterals;

// The trial's steps, silent unless switched on (QT_LOGGING_RULES='tamrik.*.debug=true').
Q_LOGGING_CATEGORY(logTrial, "tamrik.embedding.renderer", QtInfoMsg)

void trace(const char* step) {
    qCDebug(logTrial, "renderer trial: %s", step);
}

// Every shader the scene graph may ask for: its own resource folder.
QList<QShader> sceneShaders() {
    QList<QShader> shaders;
    const QDir folder(u":/qt-project.org/scenegraph/shaders_ng"_s);
    for (const QString& name : folder.entryList({u"*.qsb"_s}, QDir::Files, QDir::Name)) {
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QShader shader = QShader::fromSerialized(f.readAll());
        if (shader.isValid())
            shaders << shader;
    }
    return shaders;
}

// A frame cleared to one colour and read back: whether the device draws at all.
QString clearsAFrame(QRhi& rhi) {
    std::unique_ptr<QRhiTexture> texture(
        rhi.newTexture(QRhiTexture::RGBA8, QSize(16, 16), 1, QRhiTexture::RenderTarget |
                                                                 QRhiTexture::UsedAsTransferSource));
    if (!texture->create())
        return u"no texture to draw into"_s;
    trace("texture made");
    std::unique_ptr<QRhiTextureRenderTarget> target(rhi.newTextureRenderTarget({texture.get()}));
    std::unique_ptr<QRhiRenderPassDescriptor> pass(target->newCompatibleRenderPassDescriptor());
    target->setRenderPassDescriptor(pass.get());
    if (!target->create())
        return u"no render target"_s;
    trace("target made");
    QRhiCommandBuffer* commands = nullptr;
    if (rhi.beginOffscreenFrame(&commands) != QRhi::FrameOpSuccess)
        return u"no frame"_s;
    QRhiReadbackResult read;
    QRhiResourceUpdateBatch* updates = rhi.nextResourceUpdateBatch();
    updates->readBackTexture({texture.get()}, &read);
    trace("frame begun");
    commands->beginPass(target.get(), QColor(0x23, 0x85, 0x4f), {1.0f, 0});
    commands->endPass(updates);
    trace("pass recorded");
    rhi.endOffscreenFrame();
    trace("frame ended");
    if (read.data.size() < 4)
        return u"the frame did not come back"_s;
    const auto* p = reinterpret_cast<const uchar*>(read.data.constData());
    if (qAbs(p[0] - 0x23) > 2 || qAbs(p[1] - 0x85) > 2 || qAbs(p[2] - 0x4f) > 2)
        return u"the frame came back in another colour (%1,%2,%3)"_s.arg(p[0]).arg(p[1]).arg(p[2]);
    return {};
}

using D3DCompileFn = HRESULT(WINAPI*)(LPCVOID, SIZE_T, LPCSTR, const void*, void*, LPCSTR,
                                      LPCSTR, UINT, UINT, ID3DBlob**, ID3DBlob**);

// The shaders as Direct3D 11 takes them: HLSL compiled by the system's compiler, as Qt
// does it at run time.
QString d3d11Shaders() {
    const HMODULE compiler = ::LoadLibraryW(L"d3dcompiler_47.dll");
    const auto compile =
        compiler ? reinterpret_cast<D3DCompileFn>(::GetProcAddress(compiler, "D3DCompile"))
                 : nullptr;
    if (!compile)
        return u"no shader compiler (d3dcompiler_47.dll)"_s;
    int failed = 0, tried = 0;
    for (const QShader& shader : sceneShaders()) {
        if (!shader.shader({QShader::DxbcShader, QShaderVersion(50)}).shader().isEmpty())
            continue; // compiled already
        const QShaderCode code = shader.shader({QShader::HlslShader, QShaderVersion(50)});
        if (code.shader().isEmpty())
            continue;
        const char* target = shader.stage() == QShader::VertexStage     ? "vs_5_0"
                             : shader.stage() == QShader::FragmentStage ? "ps_5_0"
                             : shader.stage() == QShader::ComputeStage  ? "cs_5_0"
                                                                        : nullptr;
        if (!target)
            continue;
        ++tried;
        ID3DBlob* bytecode = nullptr;
        ID3DBlob* errors = nullptr;
        const QByteArray entry = code.entryPoint().isEmpty() ? "main" : code.entryPoint();
        const HRESULT hr = compile(code.shader().constData(), SIZE_T(code.shader().size()),
                                   nullptr, nullptr, nullptr, entry.constData(), target, 0, 0,
                                   &bytecode, &errors);
        if (FAILED(hr) || !bytecode)
            ++failed;
        if (bytecode)
            bytecode->Release();
        if (errors)
            errors->Release();
    }
    if (failed)
        return u"%1 of %2 shaders do not compile"_s.arg(failed).arg(tried);
    return {};
}

// The shaders as OpenGL takes them: the GLSL version Qt picks for this context, each
// stage compiled by the driver.
QString openGLShaders() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return u"no OpenGL context"_s;
    QOpenGLFunctions* gl = context.functions();
    const QSurfaceFormat format = context.format();
    QList<QShaderVersion> versions;
    if (context.isOpenGLES())
        versions = {QShaderVersion(300, QShaderVersion::GlslEs), QShaderVersion(100, QShaderVersion::GlslEs)};
    else if (format.profile() == QSurfaceFormat::CoreProfile)
        versions = {QShaderVersion(330), QShaderVersion(150)};
    else
        versions = {QShaderVersion(120)};
    int failed = 0, tried = 0;
    for (const QShader& shader : sceneShaders()) {
        const GLenum stage = shader.stage() == QShader::VertexStage     ? GL_VERTEX_SHADER
                             : shader.stage() == QShader::FragmentStage ? GL_FRAGMENT_SHADER
                                                                        : 0;
        if (!stage)
            continue;
        QByteArray source;
        for (const QShaderVersion& v : versions)
            if (source = shader.shader({QShader::GlslShader, v}).shader(); !source.isEmpty())
                break;
        if (source.isEmpty())
            continue;
        ++tried;
        const GLuint id = gl->glCreateShader(stage);
        const char* text = source.constData();
        const GLint length = GLint(source.size());
        gl->glShaderSource(id, 1, &text, &length);
        gl->glCompileShader(id);
        GLint ok = 0;
        gl->glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
        gl->glDeleteShader(id);
        if (!ok)
            ++failed;
    }
    context.doneCurrent();
    if (!tried)
        return u"no shader for this OpenGL"_s;
    if (failed)
        return u"%1 of %2 shaders do not compile"_s.arg(failed).arg(tried);
    return {};
}

// Whether OpenGL's pictures reach the screen in a child window, as the view is one: a
// small window of the system's own class, out of the way and never activated, with a
// child cleared by OpenGL and read back through the window's own drawing surface. (On
// Wine, and on some remote or virtual displays, OpenGL draws into a child window that
// nobody sees.)
QString openGLReachesAChildWindow() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const int size = 16;
    const HWND top = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"",
                                       WS_POPUP, 0, 0, size, size, nullptr, nullptr, instance,
                                       nullptr);
    if (!top)
        return u"no window to try it in"_s;
    const HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, size,
                                         size, top, nullptr, instance, nullptr);
    ::ShowWindow(top, SW_SHOWNOACTIVATE);
    ::UpdateWindow(top);
    QString why;
    const HDC dc = child ? ::GetDC(child) : nullptr;
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    const int format = dc ? ::ChoosePixelFormat(dc, &pfd) : 0;
    HGLRC context = nullptr;
    if (!format || !::SetPixelFormat(dc, format, &pfd) || !(context = ::wglCreateContext(dc)) ||
        !::wglMakeCurrent(dc, context)) {
        why = u"no OpenGL context in a child window"_s;
    } else {
        ::glClearColor(0x23 / 255.0f, 0x85 / 255.0f, 0x4f / 255.0f, 1.0f);
        ::glClear(GL_COLOR_BUFFER_BIT);
        ::SwapBuffers(dc);
        ::glFinish();
        ::GdiFlush();
        // What the screen shows of the child: read through its drawing surface.
        COLORREF shown = CLR_INVALID;
        for (int attempt = 0; attempt < 10; ++attempt) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&msg);
            ::SwapBuffers(dc);
            ::glFinish();
            const HDC screen = ::GetDC(top);
            shown = ::GetPixel(screen, size / 2, size / 2);
            ::ReleaseDC(top, screen);
            if (shown != CLR_INVALID && qAbs(int(GetRValue(shown)) - 0x23) <= 8 &&
                qAbs(int(GetGValue(shown)) - 0x85) <= 8 && qAbs(int(GetBValue(shown)) - 0x4f) <= 8)
                break;
            ::Sleep(10);
        }
        if (shown == CLR_INVALID || qAbs(int(GetRValue(shown)) - 0x23) > 8 ||
            qAbs(int(GetGValue(shown)) - 0x85) > 8 || qAbs(int(GetBValue(shown)) - 0x4f) > 8)
            why = u"a child window shows nothing it draws (%1,%2,%3)"_s.arg(GetRValue(shown))
                      .arg(GetGValue(shown))
                      .arg(GetBValue(shown));
    }
    if (context) {
        ::wglMakeCurrent(nullptr, nullptr);
        ::wglDeleteContext(context);
    }
    if (dc)
        ::ReleaseDC(child, dc);
    ::DestroyWindow(top);
    return why;
}

// Why a renderer cannot draw here, or empty when it can. The shaders are compiled first,
// by a context of their own that is gone before the renderer's device is made.
QString whyNot(QRhi::Implementation backend) {
    const QString shaders = backend == QRhi::D3D11 ? d3d11Shaders() : openGLShaders();
    if (!shaders.isEmpty())
        return shaders;
    if (backend == QRhi::OpenGLES2) {
        trace("shaders compiled, drawing into a child window");
        if (const QString why = openGLReachesAChildWindow(); !why.isEmpty())
            return why;
    }
    trace("shaders compiled, making the device");
    // The surface outlives the device, which makes its context current on it to the end.
    std::unique_ptr<QOffscreenSurface> fallback;
    std::unique_ptr<QRhi> rhi;
    if (backend == QRhi::D3D11) {
        QRhiD3D11InitParams params;
        rhi.reset(QRhi::create(QRhi::D3D11, &params));
    } else {
        fallback.reset(QRhiGles2InitParams::newFallbackSurface());
        QRhiGles2InitParams params;
        params.fallbackSurface = fallback.get();
        rhi.reset(QRhi::create(QRhi::OpenGLES2, &params));
    }
    if (!rhi)
        return u"no device"_s;
    trace("device made, clearing a frame");
    return clearsAFrame(*rhi);
}

} // namespace

Choice chooseRenderer() {
    Choice choice;
    const struct {
        QRhi::Implementation backend;
        QSGRendererInterface::GraphicsApi api;
        QString name;
    } candidates[] = {
        {QRhi::D3D11, QSGRendererInterface::Direct3D11, u"Direct3D 11"_s},
        {QRhi::OpenGLES2, QSGRendererInterface::OpenGL, u"OpenGL"_s},
    };
    for (const auto& c : candidates) {
        trace(c.backend == QRhi::D3D11 ? "Direct3D 11" : "OpenGL");
        const QString why = whyNot(c.backend);
        if (why.isEmpty()) {
            choice.api = c.api;
            choice.name = c.name;
            return choice;
        }
        choice.passedOver << c.name + u": "_s + why;
    }
    choice.api = QSGRendererInterface::Software;
    choice.name = u"software"_s;
    return choice;
}

} // namespace tamrik::engine
