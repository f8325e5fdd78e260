#include "fulcrum/core/IxText.h"

#include "fulcrum/core/ResultCodes.h"

CIxText::CIxText(const char* const* texts, uint32_t count, uint32_t index)
{
    for (uint32_t i = 0; i < count; ++i)
        texts_.emplace_back(texts && texts[i] ? texts[i] : "");
    index_ = index < count ? index : 0;
}

int32_t CIxText::SetIndex(uint32_t index)
{
    if (index >= Entries())
        return kErrInvalidParameter;
    index_ = index;
    return 0;
}

const char* CIxText::Text(uint32_t index) const
{
    if (index >= Entries())
        return "CIxText::Text(): invalid indexed text specification.";
    return texts_[index].c_str();
}
