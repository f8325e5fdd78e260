#include "fulcrum/core/MemBlock.h"

#include "fulcrum/core/MemPool.h"

#include <algorithm>
#include <utility>

CFcSemaphore CMemBlock::m_holderSemaphore(1);
CFcSemaphore CMemBlock::m_releaserSemaphore(1);
CFcSemaphore CMemBlock::m_asNavigatorSemaphore(1);
std::atomic<bool> CMemBlock::m_holding{false};
std::atomic<bool> CMemBlock::m_releasing{false};

CMemBlock::CMemBlock(uint32_t size, CMemPool* pool, bool empty)
{
    Constructor_(size, pool, empty);
}

CMemBlock::CMemBlock(const CMemBlock& other) : CBaseObject()
{
    Constructor_(other.size_, other.pool_, other.pool_ == nullptr);
    if (valid_)
        CMemPool::MemCopy(data_, other.data_, std::min(size_, other.size_));
}

CMemBlock& CMemBlock::operator=(const CMemBlock& other)
{
    if (this == &other)
        return *this;
    Destructor_();
    Constructor_(other.size_, other.pool_, other.pool_ == nullptr);
    if (valid_)
        CMemPool::MemCopy(data_, other.data_, std::min(size_, other.size_));
    return *this;
}

CMemBlock::~CMemBlock()
{
    Destructor_();
}

void CMemBlock::Constructor_(uint32_t size, CMemPool* pool, bool empty)
{
    pool_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    navigators_ = 0;
    valid_ = false;
    if (empty || !pool)
        return;
    if (char* p = pool->Allocate(size)) {
        pool_ = pool;
        data_ = p;
        size_ = size;
        capacity_ = size;
        valid_ = true;
    }
}

void CMemBlock::Destructor_()
{
    if (valid_ && pool_)
        pool_->Dispose(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    valid_ = false;
}

bool CMemBlock::IsValid() const
{
    return valid_ && pool_ && pool_->IsValid();
}

uint32_t CMemBlock::Copy(const CMemBlock& src)
{
    uint32_t n = std::min(size_, src.size_);
    CMemPool::MemCopy(data_, src.data_, n);
    return n;
}

int32_t CMemBlock::Compare(const CMemBlock& other) const
{
    return CMemPool::MemCompare(data_, other.data_, std::min(size_, other.size_));
}

bool CMemBlock::Swap(CMemBlock& other)
{
    std::swap(pool_, other.pool_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return true;
}

bool CMemBlock::Resize(uint32_t newSize, bool keep)
{
    if (newSize == size_) {
        if (!keep)
            Zero();
        return true;
    }
    if (keep && valid_ && newSize > size_ && newSize <= capacity_) {
        CMemPool::MemZero(data_ + size_, newSize - size_);
        size_ = newSize;
        return true;
    }
    if (!pool_)
        return false;
    char* p = pool_->Allocate(newSize);
    if (!p)
        return false;
    if (keep)
        CMemPool::MemCopy(p, data_, std::min(size_, newSize));
    if (valid_)
        pool_->Dispose(data_);
    data_ = p;
    size_ = newSize;
    capacity_ = newSize;
    valid_ = true;
    return true;
}

bool CMemBlock::Reserve(uint32_t capacity)
{
    if (capacity <= capacity_ && (valid_ || capacity == 0))
        return true;
    if (!pool_)
        return false;
    char* p = pool_->Allocate(capacity);
    if (!p)
        return false;
    if (valid_) {
        CMemPool::MemCopy(p, data_, size_);
        pool_->Dispose(data_);
    }
    data_ = p;
    capacity_ = capacity;
    valid_ = true;
    return true;
}

void CMemBlock::Detach(char*& data, uint32_t& size, CMemPool*& pool)
{
    data = data_;
    size = size_;
    pool = pool_;
    pool_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    valid_ = false;
}

void CMemBlock::Attach(char* data, uint32_t size, CMemPool* pool)
{
    if (data != data_)
        Destructor_();
    pool_ = pool;
    data_ = data;
    size_ = size;
    capacity_ = size;
    valid_ = true;
}

void CMemBlock::Zero()
{
    if (data_ && size_)
        CMemPool::MemZero(data_, size_);
}

void CMemBlock::Set(unsigned char value)
{
    if (data_ && size_)
        CMemPool::MemSet(data_, value, size_);
}

void CMemBlock::Set32(uint32_t value)
{
    if (data_ && size_)
        CMemPool::MemSet(reinterpret_cast<uint32_t*>(data_), value, size_);
}
