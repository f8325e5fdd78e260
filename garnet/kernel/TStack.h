#pragma once
// CTStack: a stack of matrices that keeps its nodes for reuse, so that pushing in a drawing
// loop allocates only when the stack grows past its deepest use. CVStack: a bounded stack of
// untyped pointers (the material stack). Neither is copied.

#include <cstdint>

#include "garnet/kernel/KernelTypes.h"

class CMatrixNode {
public:
    CMatrixNode() = default;
    explicit CMatrixNode(const CMatrix& m) : matrix(m) {}
    CMatrixNode& operator=(const CMatrix& m)
    {
        matrix = m;
        return *this;
    }

    CMatrix matrix;
    CMatrixNode* next = nullptr;
    CMatrixNode* previous = nullptr;
};

class CTStack {
public:
    // The first node (identity) and initialNodes spare ones; beyond desiredNodes added nodes,
    // CleanToDesired frees them again.
    CTStack(uint32_t initialNodes, uint32_t desiredNodes);
    virtual ~CTStack();
    CTStack(const CTStack&) = delete;
    CTStack& operator=(const CTStack&) = delete;

    uint32_t Depth() const { return depth_; }
    bool IsEmpty() const { return depth_ == 0; }
    // Depth 0 on the first node; nothing is freed.
    void Reset();
    void ResetMaxUsed() { maxUsed_ = depth_; }
    // Frees the nodes beyond the first desired + 1 when more were added than desired; only at a
    // depth not above the desired count.
    void CleanToDesired();
    uint32_t NodeCount() const { return 1 + addedNodes_; }

    virtual void LoadIdentity();
    virtual void Rotate(float radians, float x, float y, float z);
    virtual void Scale(float x, float y, float z);
    virtual void Translate(float x, float y, float z);
    virtual void PreMult(const CMatrix& m);
    virtual void PostMult(const CMatrix& m);
    virtual void Load(const CMatrix& m);
    // One deeper, starting from a copy of the matrix below; the top stays when no node can be
    // added (reported as an error message).
    virtual void Push();
    // The top matrix, then one node down; an empty stack stays on its first node.
    virtual CMatrix& Pop();
    virtual CMatrix& GetTop();

protected:
    // 0, or 2 when no node could be allocated.
    int32_t AddNode();

private:
    CMatrixNode* top_ = nullptr;
    CMatrixNode* first_ = nullptr;
    CMatrixNode* last_ = nullptr;
    uint32_t depth_ = 0;
    uint32_t initialNodes_ = 0;
    uint32_t addedNodes_ = 0;
    uint32_t desiredNodes_ = 0;
    uint32_t maxUsed_ = 0;
};

// A node of the pointer stack: its entry and its neighbours.
struct dblNodeClass {
    void* data = nullptr;
    dblNodeClass* next = nullptr;
    dblNodeClass* previous = nullptr;
};

class CVStack {
public:
    // capacity - 1 usable entries.
    explicit CVStack(int32_t capacity = 32);
    ~CVStack();
    CVStack(const CVStack&) = delete;
    CVStack& operator=(const CVStack&) = delete;

    // Past the capacity reports "MATERIAL STACK EXCEEDED!" and stores nothing; the depth still
    // rises.
    void Push(void* p);
    // Replaces the top entry; pushes at depth 0.
    void Load(void* p);
    // The top entry, which the next push overwrites; null when there is none. The depth goes
    // one down (not below 0).
    void* Pop();
    void* GetTop() const;
    uint32_t Depth() const { return depth_; }
    bool IsEmpty() const { return depth_ == 0; }
    void Reset()
    {
        current_ = first_;
        depth_ = 0;
    }

private:
    // capacity nodes, made with the stack: node i holds the i-th pushed pointer; current_ is
    // where the next push goes (null for a stack without nodes).
    dblNodeClass* current_ = nullptr;
    dblNodeClass* first_ = nullptr;
    dblNodeClass* last_ = nullptr;
    uint32_t depth_ = 0;
    int32_t capacity_ = 0;
};
