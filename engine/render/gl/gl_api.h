/*
 * Declares a table of OpenGL function pointers whose contents come from a single macro list. Api
 * expands the list to declare its members, and Load expands the same list to look each one up, so
 * declaration and loading cannot drift apart. The caller passes in a lookup function, calls Load
 * with a context current, and calls through the members only once it has returned true. Unless the
 * build has set GL_GLES_PROTOTYPES already, the Khronos header is told to give types and constants
 * without prototypes, so no GL library has to be linked for them.
 */
#pragma once
// The OpenGL entry points the renderer uses, loaded at run time through the window's
// GetProcAddress. Only the OpenGL ES 3.0 subset is listed, so one table serves a desktop
// OpenGL 3.3 core context and a GLES 3 one alike (Android, EGL surfaceless).
#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl3.h>

#include <string>

namespace engine::gl {

// X receives the pointer type and the function's name without its gl prefix; Load puts the prefix
// back for the lookup. The line for BindBuffer thus becomes a member BindBuffer of type
// PFNGLBINDBUFFERPROC, looked up as "glBindBuffer". A new function needs one new line here and
// nothing else. Load fails as a whole when one name is missing, so list only functions that both
// desktop 3.3 core and GLES 3.0 provide. The order decides which missing name is reported first.
// Every line except the last must end in a backslash, or the list is cut short.
#define EMBER_GL_FUNCTIONS(X)                                         \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                          \
    X(PFNGLATTACHSHADERPROC, AttachShader)                            \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                      \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                    \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                              \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                      \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                  \
    X(PFNGLBUFFERDATAPROC, BufferData)                                \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)        \
    X(PFNGLCLEARPROC, Clear)                                          \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                          \
    X(PFNGLCOPYTEXSUBIMAGE2DPROC, CopyTexSubImage2D)                  \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                          \
    X(PFNGLCREATESHADERPROC, CreateShader)                            \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                          \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                          \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)              \
    X(PFNGLDELETESHADERPROC, DeleteShader)                            \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                        \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                  \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                  \
    X(PFNGLDISABLEPROC, Disable)                                      \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)              \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                            \
    X(PFNGLENABLEPROC, Enable)                                        \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)      \
    X(PFNGLFINISHPROC, Finish)                                        \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)      \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                      \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                    \
    X(PFNGLGENTEXTURESPROC, GenTextures)                              \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                      \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                        \
    X(PFNGLGETERRORPROC, GetError)                                    \
    X(PFNGLGETFLOATVPROC, GetFloatv)                                  \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                  \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                            \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                    \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                              \
    X(PFNGLGETSTRINGPROC, GetString)                                  \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                              \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                              \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)              \
    X(PFNGLSCISSORPROC, Scissor)                                      \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                            \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                          \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                          \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                  \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                  \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                  \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                  \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                  \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                    \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)              \
    X(PFNGLVIEWPORTPROC, Viewport)

/// Finds an entry point by name (SDL_GL_GetProcAddress, eglGetProcAddress).
using GetProcAddress = void* (*)(const char* name);

// The table is usable only after Load has returned true: after a failure the members before the
// missing one are set and the rest are not. The addresses come from the context that was current
// during loading, and some platforms give different ones for another context, so load again after
// switching to a new one.
struct Api {
// Yields declarations such as PFNGLCLEARPROC Clear = nullptr, so an entry not yet loaded is null
// rather than garbage. It is undefined right after use to keep it out of including files.
#define EMBER_GL_MEMBER(type, name) type name = nullptr;
    // List order is also member order, so a change to the list changes the layout of Api for
    // everything compiled against it.
    EMBER_GL_FUNCTIONS(EMBER_GL_MEMBER)
#undef EMBER_GL_MEMBER

    /// Loads every entry point; on a missing one returns false and names it in error.
    bool Load(GetProcAddress get, std::string& error);
};

}  // namespace engine::gl
