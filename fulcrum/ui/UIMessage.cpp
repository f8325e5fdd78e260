/*
 * Fills in messages and compares their texts. The sender constructors hand over to the text
 * constructor, so a null sender and a null text both end as the empty text, and the comparisons
 * need to check only their argument.
 */
#include "fulcrum/ui/UIMessage.h"

#include "fulcrum/ui/ExObject.h"

#include <cstring>

CUIMessage::CUIMessage(EUIMsgType kind, const char* name, const char* cls, const char* group, EMsgFlag flags)
    : CCFEntryParms(), kind_(kind), flags_(flags), name_(Text_(name)), class_(Text_(cls)), group_(Text_(group))
{
}

CUIMessage::CUIMessage(EUIMsgType kind, const CExObject* sender, EMsgFlag flags)
    : CUIMessage(kind, sender ? sender->Name() : nullptr, sender ? sender->Class() : nullptr,
                 sender ? sender->Group() : nullptr, flags)
{
}

CUIMessage::CUIMessage(EUIMsgType kind, const CExObject* sender, const C2iVector& xy0, const C2iVector& xy1,
                       EMsgFlag flags)
    : CUIMessage(kind, sender, flags)
{
    xy0_ = xy0;
    xy1_ = xy1;
}

bool CUIMessage::NameEqual(const char* text) const
{
    // A null argument matches nothing, not even an empty name.
    return text && std::strcmp(name_, text) == 0;
}

bool CUIMessage::ClassEqual(const char* text) const
{
    return text && std::strcmp(class_, text) == 0;
}

bool CUIMessage::GroupEqual(const char* text) const
{
    return text && std::strcmp(group_, text) == 0;
}
