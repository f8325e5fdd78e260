#include "fulcrum/appl/XTCanvasMgr.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTGlobals.h"

#include <algorithm>
#include <new>

CXTCanvasMgr::~CXTCanvasMgr()
{
    DestroyCanvasList();
}

void CXTCanvasMgr::Release()
{
    if (refCount_ > 0 && --refCount_ == 0)
        delete this;
}

int32_t CXTCanvasMgr::CreateCanvasList()
{
    if (list_)
        return 1;
    list_ = new (std::nothrow) std::vector<CCanvas*>;
    return list_ ? 0 : 1; // "memory error"
}

int32_t CXTCanvasMgr::DestroyCanvasList()
{
    if (!list_)
        return 0;
    // The list goes first, so that a canvas released here finds itself in no list.
    std::vector<CCanvas*>* list = list_;
    list_ = nullptr;
    for (CCanvas* canvas : *list)
        canvas->Release();
    delete list;
    return 0;
}

bool CXTCanvasMgr::IsCanvasInTheList(CCanvas* canvas) const
{
    return canvas && list_ && std::find(list_->begin(), list_->end(), canvas) != list_->end();
}

int32_t CXTCanvasMgr::Add(CCanvas* canvas)
{
    if (!canvas)
        return 16;
    if (!list_)
        return 1;
    if (IsCanvasInTheList(canvas))
        return 1; // "canvas already in the list"
    list_->push_back(canvas);
    canvas->AddRef();
    return 0;
}

int32_t CXTCanvasMgr::Remove(CCanvas* canvas)
{
    if (!canvas)
        return 16;
    if (!list_)
        return 1;
    if (!IsCanvasInTheList(canvas))
        return 1; // "canvas not in the list"
    // Kept alive until the entries are gone; a widget window whose last reference was the
    // list's is deleted as the call ends.
    canvas->AddRef();
    const auto n = std::erase(*list_, canvas);
    for (size_t i = 0; i < n; ++i)
        canvas->Release();
    canvas->Release();
    return 0;
}

int32_t CXTCanvasMgr::SendMsg(CXTMsg& msg, uint32_t flags)
{
    if (!list_)
        return 1;
    // The walk goes over a copy that holds its own references: a canvas that leaves the list
    // while it handles the message is neither skipped nor freed under the walk.
    std::vector<CCanvas*> canvases = *list_;
    if (flags & kNewestFirst)
        std::reverse(canvases.begin(), canvases.end());
    for (CCanvas* canvas : canvases)
        canvas->AddRef();
    for (CCanvas* canvas : canvases)
        XTSendMsg(canvas, msg);
    for (CCanvas* canvas : canvases)
        canvas->Release();
    return 0;
}

int32_t CXTCanvasMgr::CloseAll()
{
    if (!list_)
        return 1;
    size_t i = 0;
    while (list_ && i < list_->size()) {
        CCanvas* canvas = (*list_)[i];
        if (canvas->IsOfType(2)) {
            const size_t before = list_->size();
            static_cast<CXTCanvas*>(canvas)->Destroy();
            if (list_ && list_->size() == before && i < list_->size() && (*list_)[i] == canvas)
                ++i; // a widget window that did not leave the list stays
        } else {
            Remove(canvas);
        }
    }
    return 0;
}
