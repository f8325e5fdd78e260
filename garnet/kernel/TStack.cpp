#include "garnet/kernel/TStack.h"

#include <new>

#include "garnet/kernel/GarnetDiagnostics.h"

// ---- CTStack ----

CTStack::CTStack(uint32_t initialNodes, uint32_t desiredNodes)
    : initialNodes_(initialNodes), desiredNodes_(desiredNodes)
{
    first_ = last_ = top_ = new CMatrixNode;
    for (uint32_t i = 0; i < initialNodes; ++i)
        if (AddNode() != 0)
            break;
}

CTStack::~CTStack()
{
    for (CMatrixNode* node = first_; node;) {
        CMatrixNode* next = node->next;
        delete node;
        node = next;
    }
}

int32_t CTStack::AddNode()
{
    auto* node = new (std::nothrow) CMatrixNode;
    if (!node)
        return 2;
    node->previous = last_;
    last_->next = node;
    last_ = node;
    ++addedNodes_;
    return 0;
}

void CTStack::Reset()
{
    top_ = first_;
    depth_ = 0;
}

void CTStack::CleanToDesired()
{
    if (addedNodes_ <= desiredNodes_ || addedNodes_ == maxUsed_)
        return;
    CMatrixNode* keep = first_;
    for (uint32_t i = 0; i < desiredNodes_ && keep->next; ++i)
        keep = keep->next;
    for (CMatrixNode* node = keep->next; node;) {
        CMatrixNode* next = node->next;
        delete node;
        --addedNodes_;
        node = next;
    }
    keep->next = nullptr;
    last_ = keep;
}

void CTStack::LoadIdentity()
{
    top_->matrix.Identity();
}

void CTStack::Rotate(float radians, float x, float y, float z)
{
    top_->matrix.Rotate(CVector(x, y, z), radians);
}

void CTStack::Scale(float x, float y, float z)
{
    top_->matrix.Scale(x, y, z);
}

void CTStack::Translate(float x, float y, float z)
{
    top_->matrix.Translate(x, y, z);
}

void CTStack::PreMult(const CMatrix& m)
{
    top_->matrix.PreMult(m);
}

void CTStack::PostMult(const CMatrix& m)
{
    top_->matrix.PostMult(m);
}

void CTStack::Load(const CMatrix& m)
{
    top_->matrix = m;
}

void CTStack::Push()
{
    if (!top_->next && AddNode() != 0) {
        errorMsg("CTStack::Push() - Garnet Memory Allocation Error!");
        return;
    }
    ++depth_;
    if (depth_ > maxUsed_)
        maxUsed_ = depth_;
    top_->next->matrix = top_->matrix;
    top_ = top_->next;
}

CMatrix& CTStack::Pop()
{
    CMatrix& popped = top_->matrix;
    if (depth_ > 0) {
        --depth_;
        top_ = top_->previous;
    }
    return popped;
}

CMatrix& CTStack::GetTop()
{
    return top_->matrix;
}

// ---- CVStack ----

CVStack::CVStack(int32_t capacity)
{
    // A node that cannot be made ends the chain: the stack holds as many as were made.
    for (int32_t i = 0; i < capacity; ++i) {
        auto* node = new (std::nothrow) dblNodeClass();
        if (!node)
            break;
        node->previous = last_;
        if (last_)
            last_->next = node;
        else
            first_ = node;
        last_ = node;
        ++capacity_;
    }
    current_ = first_;
}

CVStack::~CVStack()
{
    while (first_) {
        dblNodeClass* next = first_->next;
        delete first_;
        first_ = next;
    }
}

void CVStack::Push(void* p)
{
    ++depth_;
    // Below the capacity the current node always has a successor.
    if (int64_t(depth_) < capacity_) {
        current_->data = p;
        current_ = current_->next;
    } else {
        errorMsg("MATERIAL STACK EXCEEDED!");
    }
}

void CVStack::Load(void* p)
{
    if (depth_ == 0 || current_ == first_) {
        Push(p);
        return;
    }
    current_->previous->data = p;
}

void* CVStack::Pop()
{
    if (depth_ > 0)
        --depth_;
    if (current_ == first_)
        return nullptr;
    current_ = current_->previous;
    return current_->data;
}

void* CVStack::GetTop() const
{
    return current_ != first_ ? current_->previous->data : nullptr;
}
