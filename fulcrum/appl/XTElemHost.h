#pragma once
// CXTElemHost: an element tree for the widget layer without a host canvas. The host owns one
// root element named "Root", filled from an element resource or with loose plain, image and
// text elements; it renders the tree into an image, finds elements by name path or by point,
// and moves or resizes the tree. A host is never copied: its root has exactly one owner.
//
// Answers: 0 success, 1 failure (no root, or an error met inside), 16 invalid argument.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"

#include <cstdint>
#include <initializer_list>

class CElement;
class CImage;
class CResourceEnv;

class CXTElemHost : public CBaseObject {
public:
    CXTElemHost() = default;
    CXTElemHost(const CXTElemHost&) = delete;
    CXTElemHost& operator=(const CXTElemHost&) = delete;
    ~CXTElemHost() override;

    // A new root in container mode, replacing the old one with all it holds: set up from the
    // element resource of that name, or (without an environment) building its descendants
    // again.
    [[nodiscard]] int32_t Create(CResourceEnv* env, const char* name);
    int32_t Destroy();

    // Adds the element (owned from then on) to the root, moved to the origin with its size,
    // and fits the root around its descendants.
    [[nodiscard]] int32_t AddElement(CElement* element);
    // The same with a plain or an image element set up from the element resource of that
    // name; an element that cannot be set up or added is deleted.
    [[nodiscard]] int32_t AddElement(CResourceEnv* env, const char* name);
    [[nodiscard]] int32_t AddImElement(CResourceEnv* env, const char* name);
    // A text element of that name showing a private copy of the text in 12-unit glyphs of the
    // named font of the application's resource environment.
    [[nodiscard]] int32_t AddTxElement(const char* name, const char* text, const CImVector& color,
                                       const char* fontName);

    // Draws the tree into the image, back to front; without a root nothing is drawn.
    [[nodiscard]] int32_t Render(CImage* image);

    [[nodiscard]] int32_t GetBBox(CiRect& box) const;
    // Moves the root's top-left corner there, keeping its size.
    [[nodiscard]] int32_t SetOrigin(const C2iVector& origin);
    [[nodiscard]] int32_t GetOrigin(C2iVector& origin) const;
    // Keeps the root's top-left corner: size.x wide and size.y high.
    [[nodiscard]] int32_t SetSize(const C2iVector& size);
    int32_t GetRootElement(CElement*& root) const;

    // The element at the end of a path of names, each looked up in the children of the one
    // before, starting with the root's.
    [[nodiscard]] int32_t GetElement(CElement*& element, std::initializer_list<const char*> path) const;
    // The element drawn last at the point (the root's parent coordinates); none when nothing
    // is there (still 0).
    [[nodiscard]] int32_t GetElementFromPt(const C2Vector& point, CElement*& element) const;

private:
    // Adds a new element set up from the environment, deleting it on failure.
    template <class E>
    int32_t AddFromRes_(CResourceEnv* env, const char* name);

    CElement* root_ = nullptr;
};
