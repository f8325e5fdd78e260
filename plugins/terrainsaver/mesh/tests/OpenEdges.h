// Links a test mesh's faces as they are added: each edge to the one added earlier that runs the
// other way between the same two vertices.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"

#include <map>
#include <utility>

namespace {

using OpenEdges = std::map<std::pair<yqk::DuVertex*, yqk::DuVertex*>, yqk::DuRef>;

inline void LinkToOpenEdges(yqk::DuTriang& triang, yqk::DuFace* f, OpenEdges& open)
{
    using namespace yqk;
    for (int k = 0; k < 3; ++k) {
        const auto key = std::make_pair(f->v[NextCorner(k)], f->v[PrevCorner(k)]);
        const auto reverse = open.find({key.second, key.first});
        if (reverse != open.end()) {
            triang.LinkEdges(reverse->second, MakeRef(f, k));
            open.erase(reverse);
        } else {
            open[key] = MakeRef(f, k);
        }
    }
}

}  // namespace
