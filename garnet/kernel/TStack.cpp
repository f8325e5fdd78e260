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

CVStack::CVStack(int32_t capacity) : capacity_(capacity)
{
    if (capacity > 0)
        entries_ = new (std::nothrow) void*[size_t(capacity)]();
    if (!entries_)
        capacity_ = 0;
}

CVStack::~CVStack()
{
    delete[] entries_;
}

void CVStack::Push(void* p)
{
    ++depth_;
    if (int64_t(depth_) < capacity_) {
        entries_[current_] = p;
        ++current_;
    } else {
        errorMsg("MATERIAL STACK EXCEEDED!");
    }
}

void CVStack::Load(void* p)
{
    if (depth_ == 0 || current_ == 0) {
        Push(p);
        return;
    }
    entries_[current_ - 1] = p;
}

void* CVStack::Pop()
{
    if (depth_ > 0)
        --depth_;
    if (current_ == 0)
        return nullptr;
    --current_;
    return entries_[current_];
}

void* CVStack::GetTop() const
{
    return current_ > 0 ? entries_[current_ - 1] : nullptr;
}
