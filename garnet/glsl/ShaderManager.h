#pragma once
// garnetglsl: the kernel's small shader library. A glShaderManager compiles and links a vertex
// and a fragment shader read from files into a glShader, which the kernel switches on and off
// around lit drawing and tells which lights are on and whether a texture is bound. Where the
// files are missing, do not compile or the driver has no OpenGL 2 shaders, loading yields null
// and the kernel draws with fixed-function lighting.

#include <cstdint>
#include <string>
#include <vector>

class glShader {
public:
    ~glShader();
    glShader(const glShader&) = delete;
    glShader& operator=(const glShader&) = delete;

    // Draws with the shader from now on; end() goes back to fixed-function drawing.
    void begin();
    void end();
    // Sets an integer uniform of the program, which is made current for it; the third argument
    // is not used. False when the program has no uniform of that name.
    bool setUniform1i(const char* name, int value, int);
    uint32_t Program() const { return program_; }

private:
    friend class glShaderManager;
    explicit glShader(uint32_t program) : program_(program) {}
    uint32_t program_ = 0;
};

class glShaderManager {
public:
    glShaderManager() = default;
    virtual ~glShaderManager();
    glShaderManager(const glShaderManager&) = delete;
    glShaderManager& operator=(const glShaderManager&) = delete;

    // The shader built from the two files (paths as given), owned by the manager; null when a
    // file cannot be read or is larger than 1 MB, a stage does not compile, the program does
    // not link, or no context is current. The compiler's log of a failure is kept.
    glShader* loadfromFile(const char* vertexFile, const char* fragmentFile);
    // The same with preprocessor lines (each ending in a new line) put into both stages after
    // their "#version" line, or first where there is none.
    glShader* loadfromFile(const char* vertexFile, const char* fragmentFile, const std::string& defines);
    // Deletes a shader of this manager; false for one it does not hold.
    bool freeManager(glShader* shader);
    const std::string& LastLog() const { return log_; }

private:
    std::vector<glShader*> shaders_;
    std::string log_;
};
