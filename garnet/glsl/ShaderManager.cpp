/*
 * Reads a vertex and a fragment shader from disk, optionally inserts define lines, compiles and
 * links them through OpenGL and wraps the program in a glShader. loadfromFile runs these steps in
 * order, gives up at the first that fails and deletes the OpenGL objects made so far; log_ then
 * holds the text of a failed compile or link and stays empty for other failures. The manager's
 * shaders_ list owns the results, so a glShader pointer is valid until freeManager or the
 * manager's destructor deletes it. Compiling, linking, setting uniforms and deleting need a
 * current rendering context.
 */
#include "garnet/glsl/ShaderManager.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// In bytes: 1 << 20 is 1048576, and a file of exactly that size is still accepted.
constexpr std::streamoff kShaderManagerMaxFile = 1 << 20;

bool ShaderManagerReadFile(const char* path, std::string& text)
{
    if (!path)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the end could not be found, hence the test for a negative size before
    // the read.
    if (size < 0 || size > kShaderManagerMaxFile)
        return false;
    in.seekg(0);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as read and gives an empty text.
    return bool(in) || in.eof();
}

std::string ShaderManagerLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the closing null. At least one byte is reserved, so a length of 0
    // still gives the call a valid buffer; the resize below cuts the text to what was written,
    // without the null.
    std::string log(size_t(std::max(length, 1)), '\0');
    GLsizei written = 0;
    if (program)
        glGetProgramInfoLog(object, length, &written, log.data());
    else
        glGetShaderInfoLog(object, length, &written, log.data());
    log.resize(size_t(std::max(written, 0)));
    return log;
}

// The lines go after the "#version" line (which only comments and blanks may precede), or
// first without one.
void ShaderManagerInsertDefines(std::string& source, const std::string& defines)
{
    size_t at = 0;
    const size_t version = source.find("#version");
    if (version != std::string::npos) {
        const size_t end = source.find('\n', version);
        // A source that ends in its "#version" line gets a line break first, or the defines would
        // join that line. Otherwise they go just behind the break: in "#version 120\nvoid" it is
        // at 12, so at is 13.
        if (end == std::string::npos) {
            source += '\n';
            at = source.size();
        } else {
            at = end + 1;
        }
    }
    source.insert(at, defines);
}

// A compiled stage, or 0 with the compiler's log.
GLuint ShaderManagerCompile(GLenum stage, const std::string& source, std::string& log)
{
    const GLuint shader = glCreateShader(stage);
    if (!shader)
        return 0;
    const char* text = source.c_str();
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log belongs to the shader object and has to be fetched before the object is deleted.
        log = ShaderManagerLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// Needs the context that holds the program to be current; ~CGarnetContext makes it so before it
// deletes the manager.
glShader::~glShader()
{
    if (program_)
        glDeleteProgram(program_);
}

void glShader::begin()
{
    glUseProgram(program_);
}

void glShader::end()
{
    glUseProgram(0);
}

bool glShader::setUniform1i(const char* name, int value, int)
{
    if (!name)
        return false;
    // A uniform the linker dropped as unused has no location either (-1), so false does not prove
    // a misspelt name.
    const GLint location = glGetUniformLocation(program_, name);
    if (location < 0)
        return false;
    GLint current = 0;
    // glUniform1i acts on the program in use. The one found here is put back afterwards, so a
    // caller may set a uniform in the middle of drawing with another program.
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (GLuint(current) != program_)
        glUseProgram(program_);
    glUniform1i(location, value);
    if (GLuint(current) != program_)
        glUseProgram(GLuint(current));
    return true;
}

glShaderManager::~glShaderManager()
{
    for (glShader* shader : shaders_)
        delete shader;
}

glShader* glShaderManager::loadfromFile(const char* vertexFile, const char* fragmentFile)
{
    return loadfromFile(vertexFile, fragmentFile, std::string());
}

glShader* glShaderManager::loadfromFile(const char* vertexFile, const char* fragmentFile, const std::string& defines)
{
    log_.clear();
    std::string vertexSource, fragmentSource;
    if (!ShaderManagerReadFile(vertexFile, vertexSource) || !ShaderManagerReadFile(fragmentFile, fragmentSource))
        return nullptr;
    if (!defines.empty()) {
        ShaderManagerInsertDefines(vertexSource, defines);
        ShaderManagerInsertDefines(fragmentSource, defines);
    }
    // Shaders need OpenGL 2 and a current context; glGetString answers null without one.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Compares the first character of the version text: "1.4" is refused, "2.1" and "4.6" pass.
    if (!version || version[0] < '2')
        return nullptr;
    const GLuint vertex = ShaderManagerCompile(GL_VERTEX_SHADER, vertexSource, log_);
    if (!vertex)
        return nullptr;
    const GLuint fragment = ShaderManagerCompile(GL_FRAGMENT_SHADER, fragmentSource, log_);
    if (!fragment) {
        glDeleteShader(vertex);
        return nullptr;
    }
    const GLuint program = glCreateProgram();
    if (program) {
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
    }
    // The program keeps what it linked.
    glDeleteShader(vertex);
    // Deleting an attached shader just marks it; it goes away together with the program.
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    if (program)
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        if (program) {
            log_ = ShaderManagerLog(program, true);
            glDeleteProgram(program);
        }
        return nullptr;
    }
    auto* shader = new glShader(program);
    shaders_.push_back(shader);
    return shader;
}

bool glShaderManager::freeManager(glShader* shader)
{
    // The pointer is compared, not followed, until it is found in the list, so null or an already
    // freed shader gives false.
    const auto it = std::find(shaders_.begin(), shaders_.end(), shader);
    if (it == shaders_.end())
        return false;
    shaders_.erase(it);
    delete shader;
    return true;
}
