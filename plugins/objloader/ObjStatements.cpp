/*
 * Turns the text of a model file into blocks of steps and hands them to the caller in file order.
 * ObjFileParse opens the file and picks one of two paths: a thread that fills blocks and passes
 * them through the queue to Next, or Next filling a single block itself. Both run the same parser,
 * whose tables grow as lines are read, so a face can use only entries that stand before it in the
 * file. The grouping mode must arrive before the first statement that depends on it; the thread
 * waits there. Stopping the queue releases both sides, so that Close can join the thread.
 */
#include "plugins/objloader/ObjStatements.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Progress is reported again after this many bytes: a report per statement would cost more than
// reading the statement.
constexpr int64_t kObjProgressStep = 64 * 1024;

// The room a statement may take in a block: a progress step, names, triangles and a bad polygon;
// the triangles of a polygon of the most corners, two names or a library name with their NULs.
constexpr size_t kObjStatementSteps = 4;
constexpr size_t kObjStatementTriangles = ObjFaceRecord::kMaxCorners;
// This gives 258 bytes. The two names of a polygon take at most 128 each with their NULs, 256
// together, and a library name at most 255 and its NUL.
constexpr size_t kObjStatementText = 2 * sizeof(ObjFaceRecord::meshName) + 2;

} // namespace

ObjStatementParser::ObjStatementParser(FILE* file, const char* object, ObjStepQueue* modeSource)
    : stream_(file), modeSource_(modeSource)
{
    ObjCopyName(object_, object);
}

// Keeps the first mode it gets, so the queue's lock is taken only until then. Without a queue it
// answers what SetMode stored, or -1.
int32_t ObjStatementParser::Mode()
{
    if (mode_ < 0 && modeSource_)
        mode_ = modeSource_->WaitMode();
    return mode_;
}

void ObjStatementParser::Fill(SObjStepBlock& block)
{
    ObjTextStream& s = stream_;
    char token[1024];
    while (!ended_) {
        // The room is checked before a statement is read, since one cannot be split over two
        // blocks. With 1792 triangles another polygon still fits (1792 + 256 = 2048), with 1793
        // the block is handed on, its last flag still false.
        if (block.steps.size() + kObjStatementSteps > SObjStepBlock::kSteps ||
            block.triangles.size() + kObjStatementTriangles > SObjStepBlock::kTriangles ||
            block.text.size() + kObjStatementText > SObjStepBlock::kText)
            return;
        const int64_t at = s.Position();
        // The initial -1 makes the first pass report at once. Positions are looked at between
        // statements only, so reports may lie further apart than the step.
        if (lastProgress_ < 0 || at - lastProgress_ >= kObjProgressStep) {
            block.steps.push_back({EObjStep::kProgress, 0, at});
            lastProgress_ = at;
        }
        if (!ReadObjToken(s, token, sizeof(token)))
            ended_ = true;
        else
            try {
                // Running out of memory ends the statements as the end of the file does, and the
                // steps already in the block are still handed on. The exception must not leave the
                // thread's function, which would terminate the program.
                ended_ = !ReadStatement(block, token);
            } catch (const std::bad_alloc&) {
                ended_ = true;
            }
    }
    block.last = true;
}

bool ObjStatementParser::ReadStatement(SObjStepBlock& block, const char* token)
{
    ObjTextStream& s = stream_;
    if (token[0] == '#') {
        SkipObjLine(s);
    } else if (token[0] == 'v' && token[1] == 0) {
        float p[3];
        if (ReadObjFloats(s, p, 3) < 3)
            return false;
        positions_.push_back({p[0], p[1], p[2]});
        SkipObjLine(s);
    } else if (std::strcmp(token, "vn") == 0) {
        float n[3];
        // A normal that cannot be read still takes its place in the table, as (0, 0, 1); without
        // it the indices of all later normals would shift by one.
        if (ReadObjFloats(s, n, 3) < 3)
            n[0] = 0, n[1] = 0, n[2] = 1;
        normals_.push_back({n[0], n[1], n[2]});
        SkipObjLine(s);
    } else if (std::strcmp(token, "vt") == 0) {
        float t[2];
        if (ReadObjFloats(s, t, 2) < 2)
            return false;
        textures_.push_back({t[0], t[1]});
        SkipObjLine(s);
    } else if ((token[0] == 'f' && token[1] == 0) || std::strcmp(token, "fo") == 0) {
        return ReadFace(block);
    } else if (std::strcmp(token, "mtllib") == 0) {
        char name[256];
        // The name is the whole rest of the line, so it may contain spaces; one of 256 characters
        // or more comes back empty and adds no step. The first trim makes the closing quote the
        // last character, which StripObjQuotes drops unseen; the second removes spaces that stood
        // inside the quotes.
        SkipObjLine(s, name, sizeof(name));
        TrimObjTrailingSpaces(name);
        StripObjQuotes(name);
        TrimObjTrailingSpaces(name);
        if (name[0]) {
            const size_t n = std::strlen(name);
            block.steps.push_back({EObjStep::kLibrary, uint32_t(n), int64_t(block.text.size())});
            block.text.append(name, n + 1);
        }
    } else if (const bool material = std::strcmp(token, "usemtl") == 0, group = token[0] == 'g' && token[1] == 0;
               (material || group) && Mode() < 0) {
        // The mode is asked for only at "usemtl" and "g", so the vertex data before them is read
        // while the user may still be choosing. A negative answer here ends the reading.
        return false;
    } else if ((material && (Mode() & 1)) || (group && (Mode() & 2)) || (token[0] == 'o' && token[1] == 0)) {
        // The name is the next word of the same line. A bare "g" returns to the default group; a
        // bare "o" or "usemtl" keeps the current name.
        char name[256];
        if (ReadObjLineToken(s, name, sizeof(name)))
            ObjCopyName(token[0] == 'u' ? material_ : token[0] == 'g' ? group_ : object_, name);
        else if (token[0] == 'g')
            group_[0] = 0;
        namesChanged_ = true;
        SkipObjLine(s);
    } else {
        SkipObjLine(s);
    }
    return true;
}

bool ObjStatementParser::ReadFace(SObjStepBlock& block)
{
    ObjTextStream& s = stream_;
    ObjFaceRecord& f = face_;
    f.count = 0;
    const auto positionCount = int64_t(positions_.size()), normalCount = int64_t(normals_.size()),
               textureCount = int64_t(textures_.size());
    char token[256];
    for (;;) {
        int c = s.Peek();
        while (IsObjBlank(c) || c == 0) {
            s.Get();
            c = s.Peek();
        }
        if (c == EOF)
            break;
        if (c == '\n' || c == '\r') {
            s.Get();
            if (c == '\r' && s.Peek() == '\n')
                s.Get();
            break;
        }
        // A backslash continues the face on the next line: the rest of this line is dropped and
        // the corner loop goes on, so "f 1 2 \" followed by "3 4" is one polygon of four corners.
        if (c == '\\') {
            SkipObjLine(s);
            continue;
        }
        if (f.count == ObjFaceRecord::kMaxCorners)
            break; // the corners beyond stay in the stream and are skipped as a statement
        size_t n = 0;
        // A corner that ends inside the buffer is copied at once; one that may not goes byte by
        // byte. Either keeps its first 255 characters.
        const size_t buffered = ObjBufferedToken(s, [](unsigned char b) { return b == '\\' || b == 0; });
        // Only a count below the buffered bytes proves that the token's end was seen; an equal
        // count means it may go on in the next buffer.
        if (buffered < s.Buffered()) {
            n = std::min(buffered, sizeof(token) - 1);
            std::memcpy(token, s.Buffer(), n);
            s.Skip(buffered);
        } else {
            for (c = s.Peek(); c != EOF && !IsObjBlank(c) && !IsObjLineEnd(c) && c != '\\' && c != 0; c = s.Peek()) {
                s.Get();
                if (n + 1 < sizeof(token))
                    token[n++] = char(c);
            }
        }
        token[n] = 0;
        int32_t p, t, nn;
        ParseObjCorner(token, p, t, nn);
        // Negative numbers count back from the entries read so far: with 8 positions, -1 becomes
        // 7, the last one. The sums are made in 64 bits so that they cannot overflow.
        int64_t position = p, texture = t, normal = nn;
        if (position != kObjNoIndex && position < 0)
            position += positionCount;
        if (normal != kObjNoIndex && normal < 0)
            normal += normalCount;
        if (texture != kObjNoIndex) {
            if (texture < 0)
                texture += textureCount;
            // An index past the table is wrapped once: with 4 entries, index 5 becomes 1, while 9
            // becomes 5 and fails the test below.
            if (texture >= textureCount)
                texture -= textureCount;
        }
        // A face that fails here is dropped and reading goes on. Positions and normals beyond
        // their tables, and corners without a position, pass this test; EmitPolygon ends the
        // reading on them.
        if ((position != kObjNoIndex && position < 0) || (normal != kObjNoIndex && normal < 0) ||
            (texture != kObjNoIndex && (texture < 0 || texture >= textureCount))) {
            SkipObjLine(s);
            return true;
        }
        f.position[f.count] = int32_t(position);
        f.texture[f.count] = int32_t(texture);
        f.normal[f.count] = int32_t(normal);
        ++f.count;
    }
    if (f.count < 3)
        return true;
    return EmitPolygon(block);
}

bool ObjStatementParser::EmitPolygon(SObjStepBlock& block)
{
    ObjFaceRecord& f = face_;
    // The names go with the first polygon after any of them changed: the importer finds the
    // polygons' mesh by them.
    if (namesChanged_) {
        if (Mode() < 0)
            return false;
        ObjCopyName(f.materialName, material_);
        if (Mode() & 2) {
            char name[sizeof(object_) + sizeof(group_) + 1];
            // The longest result is 255 + 1 + 255 characters and a NUL, 512 bytes, and fits the
            // 513 here; the copy into the record then cuts it to 127. Object "car" and group
            // "wheel" give "car_wheel", an empty group gives "car_".
            std::snprintf(name, sizeof(name), "%s_%s", object_, group_);
            ObjCopyName(f.meshName, name);
        } else {
            ObjCopyName(f.meshName, object_);
        }
        namesChanged_ = false;
        block.steps.push_back({EObjStep::kNames, 0, int64_t(block.text.size())});
        block.text.append(f.materialName, std::strlen(f.materialName) + 1);
        block.text.append(f.meshName, std::strlen(f.meshName) + 1);
    }
    PolygonTriangulator& t = triangulator_;
    // Each return below this line calls TriangulatorEnd first; a new one has to do the same.
    TriangulatorBegin(&t, f.count);
    const auto positionCount = int32_t(std::min<size_t>(positions_.size(), INT32_MAX));
    const auto normalCount = int32_t(std::min<size_t>(normals_.size(), INT32_MAX));
    const auto textureCount = int32_t(std::min<size_t>(textures_.size(), INT32_MAX));
    for (int32_t i = 0; i < f.count; ++i) {
        const int32_t p = f.position[i], n = f.normal[i], tx = f.texture[i];
        // kObjNoIndex is tested by itself because it would pass as a real index once a table held
        // more than 100000000 entries.
        if (p == kObjNoIndex || p < 0 || p >= positionCount || (n != kObjNoIndex && (n < 0 || n >= normalCount)) ||
            (tx != kObjNoIndex && (tx < 0 || tx >= textureCount))) {
            TriangulatorEnd(&t);
            block.steps.push_back({EObjStep::kBadPolygon, 0, 0});
            return false;
        }
        const SVector3& v = positions_[size_t(p)];
        t.x[i] = v.x, t.y[i] = v.y, t.z[i] = v.z;
        // The normal and texture indices travel as corner data, so that a triangle's corner finds
        // them under the same number as its coordinates.
        t.cornerDataA[i] = n;
        t.cornerDataB[i] = tx;
    }
    const int triangulated = TriangulatePolygon(&t);
    // Answer 3 ends the reading, 0 gives triangles, and any other adds none but still leaves a
    // step, whose count may stay 0.
    if (triangulated == 3) {
        TriangulatorEnd(&t);
        block.steps.push_back({EObjStep::kBadPolygon, 0, 0});
        return false;
    }
    // Polygons in a row share one step; a names or progress step between them starts a new one,
    // which keeps triangles under the right names.
    if (block.steps.empty() || block.steps.back().kind != EObjStep::kTriangles)
        block.steps.push_back({EObjStep::kTriangles, 0, 0});
    SObjStep& step = block.steps.back();
    // x is negated on the way in, a mirror; the document winds its faces the other way round
    // from the files, so the corners keep their order.
    if (triangulated == 0)
        for (int32_t k = 0; k < t.count; ++k) {
            SObjTriangle& out = block.triangles.emplace_back();
            out.normals = out.uvs = 0;
            for (int q = 0; q < 3; ++q) {
                const int32_t at = t.triangleCorners[3 * k + q];
                out.corner[q][0] = -float(t.x[at]), out.corner[q][1] = float(t.y[at]), out.corner[q][2] = float(t.z[at]);
                if (const int32_t n = t.cornerDataA[at]; n != kObjNoIndex) {
                    const SVector3& v = normals_[size_t(n)];
                    out.normal[q][0] = -v.x, out.normal[q][1] = v.y, out.normal[q][2] = v.z;
                    // Corners 0 and 2 with normals and corner 1 without give 1 | 4 = 5.
                    out.normals |= uint8_t(1u << q);
                }
                if (const int32_t tx = t.cornerDataB[at]; tx != kObjNoIndex) {
                    const SVector2& v = textures_[size_t(tx)];
                    out.uv[q][0] = v.u, out.uv[q][1] = 1.0f - v.v;
                    out.uvs |= uint8_t(1u << q);
                }
                out.edges[q] = uint8_t(t.edgeFlags[3 * k + q]);
            }
            ++step.count;
        }
    TriangulatorEnd(&t);
    return true;
}

// The queue owns the blocks through blocks_; the two lists hold plain pointers. As there are only
// kBlocks of them, neither list can overflow and putting a block back never has to wait.
ObjStepQueue::ObjStepQueue()
{
    for (int i = 0; i < kBlocks; ++i) {
        blocks_[i] = std::make_unique<SObjStepBlock>();
        free_[freeCount_++] = blocks_[i].get();
    }
}

SObjStepBlock* ObjStepQueue::TakeFree()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || freeCount_ > 0; });
    if (stopped_)
        return nullptr;
    SObjStepBlock* block = free_[--freeCount_];
    block->Clear();
    return block;
}

void ObjStepQueue::PutFilled(SObjStepBlock* block)
{
    {
        std::lock_guard lock(mutex_);
        // The filled blocks form a ring, which keeps the file order: with first 4 and count 3 the
        // block goes to slot (4 + 3) % 6 = 1.
        filled_[(filledFirst_ + filledCount_++) % kBlocks] = block;
    }
    // One condition variable serves the waits for free blocks, filled blocks and the mode, so
    // everyone is woken and checks its own condition again.
    changed_.notify_all();
}

SObjStepBlock* ObjStepQueue::TakeFilled()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || filledCount_ > 0; });
    // Stopping comes before filled blocks: those not yet taken are no longer handed out.
    if (stopped_)
        return nullptr;
    SObjStepBlock* block = filled_[filledFirst_];
    filledFirst_ = (filledFirst_ + 1) % kBlocks;
    --filledCount_;
    return block;
}

void ObjStepQueue::PutFree(SObjStepBlock* block)
{
    {
        std::lock_guard lock(mutex_);
        free_[freeCount_++] = block;
    }
    changed_.notify_all();
}

void ObjStepQueue::SetMode(int32_t mode)
{
    {
        std::lock_guard lock(mutex_);
        mode_ = mode;
    }
    changed_.notify_all();
}

int32_t ObjStepQueue::WaitMode()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || mode_ >= 0; });
    return stopped_ ? -1 : mode_;
}

void ObjStepQueue::Stop()
{
    {
        // The flag is set under the lock, so a thread that has just checked its condition and is
        // about to sleep cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

namespace {

// Files from this size on are parsed on a thread of their own while the importing thread makes
// the meshes; smaller ones are read faster than such a thread starts.
constexpr int64_t kObjWorkerBytes = 512 * 1024;

} // namespace

ObjFileParse::ObjFileParse(const char* path, EObjParsing parsing)
{
    if (ProbeObjFile(path) != kPlugYes) {
        result_ = kPlugErrOpen;
        return;
    }
    file_ = std::fopen(path, "rb");
    if (!file_) {
        result_ = kPlugErrFile;
        return;
    }
    // The size is found by seeking to the end; the file must then be back at its start, where the
    // parser begins.
    if (fseeko(file_, 0, SEEK_END) != 0 || (size_ = ftello(file_)) < 0 || fseeko(file_, 0, SEEK_SET) != 0) {
        result_ = kPlugErrFile;
        Close();
        return;
    }
    char object[256];
    ObjFileBaseName(path, object);
    const bool worker = parsing == EObjParsing::kWorker || (parsing == EObjParsing::kBySize && size_ >= kObjWorkerBytes);
    try {
        if (worker)
            queue_ = std::make_unique<ObjStepQueue>();
        parser_ = std::make_unique<ObjStatementParser>(file_, object, queue_.get());
        if (!worker) {
            own_ = std::make_unique<SObjStepBlock>();
            inline_ = own_.get();
        }
    } catch (const std::bad_alloc&) {
        result_ = kPlugErrMemory;
        Close();
        return;
    }
    if (!worker)
        return;
    // The thread uses plain pointers to the parser and the queue, which stay valid because Close
    // joins it before they are destroyed. If it cannot start, all blocks are still free, so taking
    // one does not wait.
    try {
        thread_ = std::thread([parser = parser_.get(), queue = queue_.get()] {
            while (SObjStepBlock* block = queue->TakeFree()) {
                parser->Fill(*block);
                // The flag is copied before the block is handed on: afterwards the block belongs
                // to the importing side, which may give it back to be cleared.
                const bool last = block->last;
                queue->PutFilled(block);
                if (last)
                    break;
            }
        });
    } catch (...) {
        // No thread to be had (no thread or no memory for it): the statements are parsed on
        // the caller's, into one of the queue's blocks.
        inline_ = queue_->TakeFree();
    }
}

void ObjFileParse::SetMode(int32_t mode)
{
    // While the thread runs, the mode must go through the queue and its lock, since the parser
    // reads its own mode_ without one.
    if (inline_)
        parser_->SetMode(mode);
    else if (queue_)
        queue_->SetMode(mode);
}

// A block is valid only until the next call, which clears it or gives it back for refilling. The
// last block is still returned; the call after it answers null.
const SObjStepBlock* ObjFileParse::Next()
{
    if (ended_ || !parser_)
        return nullptr;
    if (inline_) {
        inline_->Clear();
        parser_->Fill(*inline_);
        ended_ = inline_->last;
        return inline_;
    }
    if (taken_)
        queue_->PutFree(taken_);
    taken_ = queue_->TakeFilled();
    ended_ = !taken_ || taken_->last;
    return taken_;
}

void ObjFileParse::Close()
{
    // The parser may be reading ahead, or waiting for a free block or the mode: it ends at its
    // next wait.
    if (queue_)
        queue_->Stop();
    // The thread reads through file_, so it has to be joined before the file is closed. A second
    // call, as from the destructor, finds nothing left to do.
    if (thread_.joinable())
        thread_.join();
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    ended_ = true;
}

// A backslash counts only when the path has no slash, a colon only when it has neither.
// "C:\models\car.v2.obj" gives "car.v2", as only the last dot and what follows are cut.
void ObjFileBaseName(const char* path, char (&name)[256])
{
    const char* base = path;
    if (const char* slash = std::strrchr(path, '/'))
        base = slash + 1;
    else if (const char* backslash = std::strrchr(path, '\\'))
        base = backslash + 1;
    else if (const char* colon = std::strrchr(path, ':'))
        base = colon + 1;
    ObjCopyName(name, base);
    if (char* dot = std::strrchr(name, '.'))
        *dot = 0;
}
