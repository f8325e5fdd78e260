// LightWave scenes (the text layout "LWSC", version 1): objects, lights, cameras and the backdrop
// read into records, taking from each animated item its first motion key, then built in the
// document: object files loaded and placed, null objects, point and spot lights, the current
// camera, the sky's ambient colour and backdrop, and the parent and target links.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fulcrum/ui/UINameTable.h"
#include "plugins/common/MissingFileLocator.h"
#include "plugins/lwobloader/LwReaders.h"
#include "plugins/lwobloader/LwScene.h"
#include "plugins/lwobloader/LwStrings.h"

namespace {

constexpr size_t kLwscLineChars = 512;
// Smaller scales, zero and negative ones included, are raised to this, so that no axis of a
// placement collapses.
constexpr float kLwscSmallestScale = 0.0000001f;
// Pairs of label and pattern, each ended by a null. The literal's own terminator adds the second
// null that closes the list.
constexpr char kLwscLocatorFilter[] = "Lightwave Files (*.lwo)\0*.lwo\0All Files (*.*)\0*.*\0";

// Packs four characters with the first in the high byte: "sphl" becomes 0x7370686C. The array type
// makes the compiler refuse a literal of another length.
constexpr int32_t LwscCode(const char (&c)[5]) { return (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3]; }

// A light as its block describes it. The object stays null until BuildScene creates one, and
// remains null for kinds that get none, so the link steps pass over those.
struct LwscLight {
    std::string name;
    int32_t kind = 0; // 0 none, 1 distant, 2 point, 3 spot
    float position[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float heading = 0, pitch = 0, bank = 0;
    // Numbers of scene objects in file order, counted from 1; 0 stands for none.
    int32_t parent = 0, target = 0;
    float color[3] = {0, 0, 0}; // 0-255
    float intensity = 0;
    int32_t falloff = 0;
    float range = 0, cone = 0, edge = 0; // degrees
    int32_t shadowType = 0;
    PluginObject object = nullptr;
};

// A camera block's values. The object is looked up in the document while building, not created.
struct LwscCamera {
    float position[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float heading = 0, pitch = 0, bank = 0;
    int32_t parent = 0, target = 0;
    float zoom = 0;
    PluginObject object = nullptr;
};

struct LwscBackdrop {
    int32_t solid = 0;
    float color[3] = {0, 0, 0};
};

// The first motion key of an item.
struct LwscMotion {
    // Angles are in degrees. The scale has already been raised to the smallest allowed value.
    float position[3], heading, pitch, bank, scale[3];
};

// The first key's placement into an object, light or camera record.
template <class Item> void LwscTakeMotion(const LwscMotion& m, Item& item)
{
    // The copies rely on the item's position and scale being arrays of three floats, like those of
    // the motion.
    std::memcpy(item.position, m.position, sizeof(m.position));
    std::memcpy(item.scale, m.scale, sizeof(m.scale));
    item.heading = m.heading, item.pitch = m.pitch, item.bank = m.bank;
}

// Stores a long as the 32-bit value the records keep.
int32_t LwscInt(long value) { return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value); }

// Works in two stages. Reading fills the record lists line by line, and BuildScene then turns them
// into document objects, so a file that breaks off or is malformed fails before the document is
// changed. Methods pass the text along through line_: a block reader is entered with its opening
// keyword still there and leaves with its closing keyword there.
class LwscReader {
public:
    LwscReader(const PluginHostTable* host, const char* path) : host_(host), path_(path) {}
    int32_t Run();

private:
    // The next line (at most 512 characters, its line end dropped); false at the end of the file.
    bool ReadSceneLine();
    // The next line of a block: 10003 at the end of the file.
    int32_t NeedLine() { return ReadSceneLine() ? 0 : int32_t(kPlugErrFile); }
    // Both look at the current line without moving on, so they can be called repeatedly and in
    // either order.
    std::string FirstWord() const;
    std::string ValueAfterKeyword() const;

    int32_t ReadHeader();
    int32_t ReadStatements();
    int32_t ReadEnvelope(float& value);
    int32_t ReadNumberOrEnvelope(float& value);
    int32_t ReadLong(int32_t& value);
    int32_t ReadTriple(float value[3]);
    int32_t ReadMotion(const char* keyword, LwscMotion& motion);
    int32_t ReadObjectBlock();
    int32_t ReadLightBlock();
    int32_t ReadCameraBlock();
    int32_t ReadBackdropBlock();
    int32_t BuildScene();

    // Called after the placement, parent or target of an object has been set, so that the key is
    // added with the new state in force.
    void PlacementKey(PluginObject object) { host_->HostAddTransformKey(doc_, object, -1.0f); }
    int32_t GetFlags(PluginObject object, int32_t selector);
    void SetFlags(PluginObject object, int32_t selector, int32_t flags);
    void Link(PluginObject child, int32_t parent);
    void Target(PluginObject item, int32_t target);
    LwscObject* FindSceneObject(int32_t number);

    const PluginHostTable* host_;
    const char* path_;
    PluginDoc doc_ = nullptr;
    FILE* file_ = nullptr;
    // The current line. The next read overwrites it, so values must be taken from it before that.
    char line_[kLwscLineChars + 1] = {};
    // Object records keep a pointer to this header, so the reader must stay in place while they
    // are in use.
    LwscHeader header_;
    // An object's position here, plus 1, is the number that parent and target lines use. Null
    // objects count too, and a record stays even when its file is not found.
    std::vector<LwscObject> objects_;
    std::vector<LwscLight> lights_;
    std::vector<LwscCamera> cameras_;
    std::vector<LwscBackdrop> backdrops_;
    std::unique_ptr<MissingFileLocator> locator_;
};

bool LwscReader::ReadSceneLine()
{
    size_t n = 0;
    // Only an end of file before the first character means that there is no line. A last line
    // without a line end is still returned.
    int c = std::getc(file_);
    if (c == EOF)
        return false;
    while (c != EOF && c != '\r' && c != '\n') {
        // Characters beyond the limit are read and dropped, so the next call starts at a new line
        // and not in the middle of this one.
        if (n < kLwscLineChars)
            line_[n++] = char(c);
        c = std::getc(file_);
    }
    line_[n] = 0;
    // "\r\n" and "\n\r" end one line, and so do two equal line ends in a row.
    if (c != EOF) {
        // Looks one character past the line end. A second line end is swallowed with the first, so
        // a single blank line in a file with "\n" ends is not seen at all; other characters are
        // put back for the next line.
        const int next = std::getc(file_);
        if (next != '\r' && next != '\n' && next != EOF)
            std::ungetc(next, file_);
    }
    return true;
}

std::string LwscReader::FirstWord() const
{
    // Leading blanks are skipped. An empty line gives an empty word, which matches no keyword.
    char word[256] = {};
    return std::sscanf(line_, "%255s", word) == 1 ? std::string(word) : std::string();
}

std::string LwscReader::ValueAfterKeyword() const
{
    // Steps over leading blanks, the keyword and the blanks after it, then drops those at the end.
    // Blanks inside stay, so "LoadObject  Ships/My Ship.lwo " gives "Ships/My Ship.lwo".
    const char* at = line_;
    while (*at == ' ' || *at == '\t')
        ++at;
    while (*at && *at != ' ' && *at != '\t')
        ++at;
    while (*at == ' ' || *at == '\t')
        ++at;
    std::string value = at;
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    // Keeps names and paths to at most 255 characters.
    return value.substr(0, 255);
}

// Runs the stages in order, each only when the one before it answered 0. Running out of memory is
// caught here, so that the file is closed on that path too.
int32_t LwscReader::Run()
{
    doc_ = host_->HostGetDocument ? host_->HostGetDocument() : nullptr;
    file_ = std::fopen(path_, "rb");
    if (!file_)
        return kPlugErrFile;
    int32_t result = 0;
    try {
        locator_ = std::make_unique<MissingFileLocator>(true, kLwscLocatorFilter);
        char text[512];
        // The prompt and the title are replaced only when their texts can be loaded.
        if (LoadLwString(12, text, sizeof(text)))
            locator_->SetPrompt(text);
        if (LoadLwString(13, text, sizeof(text)))
            locator_->SetTitle(text);
        result = ReadHeader();
        if (result == 0)
            result = ReadStatements();
        if (result == 0)
            result = BuildScene();
    } catch (const std::bad_alloc&) {
        result = kPlugErrMemory;
    }
    std::fclose(file_);
    locator_.reset();
    return result;
}

int32_t LwscReader::ReadHeader()
{
    // Only four bytes are taken, so the first ReadSceneLine returns the rest of that line: empty
    // when the version stands on the next line, or the version itself.
    char magic[4];
    if (std::fread(magic, 1, 4, file_) != 4)
        return kPlugErrFile;
    if (std::memcmp(magic, "LWSC", 4) != 0)
        return kPlugErrOpen;
    // The version follows on the same line or the next.
    long version = 0;
    for (int i = 0; i < 2; ++i) {
        if (!ReadSceneLine())
            return kPlugErrFile;
        if (std::sscanf(line_, "%ld", &version) == 1)
            // A scene of another version is refused as such, so that the user is told why.
            return version == 1 ? 0 : int32_t(kPlugErrUnsupported);
    }
    return kPlugErrFile;
}

// Goes through the top level of the file. Block readers consume their own lines, so the loop sees
// only what stands between blocks, and unknown keywords are ignored there. The end of the file is
// a normal end here, while inside a block it is an error.
int32_t LwscReader::ReadStatements()
{
    while (ReadSceneLine()) {
        const std::string word = FirstWord();
        int32_t result = 0;
        if (word == "AmbientColor") {
            char w[256];
            float c[3];
            // Read into a local first, so that the header changes only when all three numbers are
            // present.
            if (std::sscanf(line_, "%255s %f %f %f", w, &c[0], &c[1], &c[2]) != 4)
                return kPlugErrOpen;
            std::memcpy(header_.ambient, c, sizeof(c));
        } else if (word == "AmbIntensity") {
            result = ReadNumberOrEnvelope(header_.ambientIntensity);
        } else if (word == "LoadObject" || word == "AddNullObject") {
            result = ReadObjectBlock();
        } else if (word == "AddLight") {
            result = ReadLightBlock();
        } else if (word == "ShowCamera") {
            result = ReadCameraBlock();
        } else if (word == "SolidBackdrop") {
            result = ReadBackdropBlock();
        }
        if (result)
            return result;
    }
    return 0;
}

// Reads an envelope of one channel: the channel count, the key count, two lines per key and a
// closing "EndBehavior" line. Two keys with the values 0.5 and 1.0 give 0.5. The later keys are
// still read and checked, because the file must be left just after the envelope.
int32_t LwscReader::ReadEnvelope(float& value)
{
    long channels = 0, keys = 0;
    if (int32_t r = NeedLine())
        return r;
    if (std::sscanf(line_, "%ld", &channels) != 1 || channels != 1)
        return kPlugErrOpen;
    if (int32_t r = NeedLine())
        return r;
    if (std::sscanf(line_, "%ld", &keys) != 1 || keys < 1)
        return kPlugErrOpen;
    for (long k = 0; k < keys; ++k) {
        float v = 0;
        if (int32_t r = NeedLine())
            return r;
        if (std::sscanf(line_, "%f", &v) != 1)
            return kPlugErrOpen;
        // Animation is reduced to its start: the first key's value stands for the whole envelope.
        if (k == 0)
            value = v;
        long frame = 0, linear = 0;
        float tension = 0, continuity = 0, bias = 0;
        if (int32_t r = NeedLine())
            return r;
        if (std::sscanf(line_, "%ld %ld %f %f %f", &frame, &linear, &tension, &continuity, &bias) != 5)
            return kPlugErrOpen;
    }
    if (int32_t r = NeedLine())
        return r;
    return FirstWord() == "EndBehavior" ? 0 : int32_t(kPlugErrOpen);
}

int32_t LwscReader::ReadNumberOrEnvelope(float& value)
{
    char w[256], v[256];
    if (std::sscanf(line_, "%255s %255s", w, v) != 2)
        return kPlugErrOpen;
    // The value is either a number on the keyword's line, as in "LgtIntensity 0.8", or the word
    // "(envelope)", with the data on the lines that follow.
    if (std::strcmp(v, "(envelope)") == 0)
        return ReadEnvelope(value);
    value = float(std::atof(v));
    return 0;
}

int32_t LwscReader::ReadLong(int32_t& value)
{
    char w[256];
    long v = 0;
    if (std::sscanf(line_, "%255s %ld", w, &v) != 2)
        return kPlugErrOpen;
    // Stored only after a successful read; otherwise the field keeps its default. Numbers outside
    // 32 bits are limited to the nearest end of the range.
    value = LwscInt(v);
    return 0;
}

int32_t LwscReader::ReadTriple(float value[3])
{
    char w[256];
    // On a short line the first components may already be overwritten, which is harmless only
    // because callers give up on the error.
    return std::sscanf(line_, "%255s %f %f %f", w, &value[0], &value[1], &value[2]) == 4 ? 0 : int32_t(kPlugErrOpen);
}

// Reads a motion whose keyword must be on the next line, not the current one. After the keyword
// come the channel count, which must be 9, the key count, two lines per key and "EndBehavior". All
// keys are consumed, but only the first fills the motion.
int32_t LwscReader::ReadMotion(const char* keyword, LwscMotion& motion)
{
    if (int32_t r = NeedLine())
        return r;
    if (FirstWord() != keyword)
        return kPlugErrOpen;
    long channels = 0, keys = 0;
    if (int32_t r = NeedLine())
        return r;
    if (std::sscanf(line_, "%ld", &channels) != 1 || channels != 9)
        return kPlugErrOpen;
    if (int32_t r = NeedLine())
        return r;
    if (std::sscanf(line_, "%ld", &keys) != 1 || keys < 1)
        return kPlugErrOpen;
    for (long k = 0; k < keys; ++k) {
        float v[9];
        if (int32_t r = NeedLine())
            return r;
        if (std::sscanf(line_, "%f %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                        &v[8]) != 9)
            return kPlugErrOpen;
        // The nine values are position, then heading, pitch and bank, then scale.
        if (k == 0) {
            std::memcpy(motion.position, v, sizeof(motion.position));
            motion.heading = v[3], motion.pitch = v[4], motion.bank = v[5];
            for (int i = 0; i < 3; ++i)
                motion.scale[i] = v[6 + i] < kLwscSmallestScale ? kLwscSmallestScale : v[6 + i];
        }
        // This line has to exist but its content is not looked at.
        if (int32_t r = NeedLine()) // the key's spline values
            return r;
    }
    if (int32_t r = NeedLine())
        return r;
    return FirstWord() == "EndBehavior" ? 0 : int32_t(kPlugErrOpen);
}

int32_t LwscReader::ReadObjectBlock()
{
    LwscObject object;
    object.header = &header_;
    // Kind 1 is an object file to load and kind 2 a null object, for which the same field holds
    // the name instead of a path. Both must be taken before the next line replaces this one.
    object.kind = FirstWord() == "LoadObject" ? 1 : 2;
    object.path = ValueAfterKeyword();
    if (object.path.empty())
        return kPlugErrOpen;
    if (int32_t r = NeedLine())
        return r;
    if (FirstWord() != "ShowObject")
        return kPlugErrOpen;
    LwscMotion m{};
    if (int32_t r = ReadMotion("ObjectMotion", m))
        return r;
    LwscTakeMotion(m, object);
    // Once a bone has been announced, the PivotPoint and ParentObject lines that follow describe
    // the bone and must not overwrite the object's own values. The flag stays set for the rest of
    // the block.
    bool bones = false;
    for (;;) {
        if (int32_t r = NeedLine())
            return r;
        const std::string word = FirstWord();
        int32_t r = 0;
        if (word == "PivotPoint" && !bones) {
            r = ReadTriple(object.pivot);
        } else if (word == "ParentObject" && !bones) {
            r = ReadLong(object.parent);
        } else if (word == "AddBone") {
            bones = true;
        } else if (word == "ShadowOptions") {
            // The block ends here, and the object joins the list only when this last value could
            // be read. Appending in file order is what gives the object its number.
            if ((r = ReadLong(object.shadowOptions)) == 0)
                objects_.push_back(std::move(object));
            return r;
        }
        if (r)
            return r;
    }
}

int32_t LwscReader::ReadLightBlock()
{
    LwscLight light;
    if (int32_t r = NeedLine())
        return r;
    // Taken from the same line that is checked next: the name must directly follow "AddLight" and
    // must not be empty.
    light.name = ValueAfterKeyword();
    if (FirstWord() != "LightName" || light.name.empty())
        return kPlugErrOpen;
    if (int32_t r = NeedLine())
        return r;
    if (FirstWord() != "ShowLight")
        return kPlugErrOpen;
    LwscMotion m{};
    if (int32_t r = ReadMotion("LightMotion", m))
        return r;
    LwscTakeMotion(m, light);
    // The light's keywords, each bound once to the field it reads; "ShadowType" ends the block.
    using TKeyword = int32_t (*)(LwscReader& reader, LwscLight& light);
    // Built on the first call and shared by later ones. The entries capture nothing and so convert
    // to plain function pointers; the reader and the light reach them as arguments.
    static const TUINameTable<TKeyword> kKeywords{
        {"ParentObject", [](LwscReader& r, LwscLight& l) { return r.ReadLong(l.parent); }},
        {"TargetObject", [](LwscReader& r, LwscLight& l) { return r.ReadLong(l.target); }},
        {"LightColor", [](LwscReader& r, LwscLight& l) { return r.ReadTriple(l.color); }},
        {"LgtIntensity", [](LwscReader& r, LwscLight& l) { return r.ReadNumberOrEnvelope(l.intensity); }},
        {"LightType",
         [](LwscReader& r, LwscLight& l) {
             int32_t type = 0;
             const int32_t err = r.ReadLong(type);
             // Types 0, 1 and 2 become kinds 1, 2 and 3. An unknown type becomes 0, and BuildScene
             // then makes no light for it.
             if (err == 0)
                 l.kind = type == 0 ? 1 : type == 1 ? 2 : type == 2 ? 3 : 0;
             return err;
         }},
        {"LightFalloff", [](LwscReader& r, LwscLight& l) { return r.ReadLong(l.falloff); }},
        {"LightRange", [](LwscReader& r, LwscLight& l) { return r.ReadNumberOrEnvelope(l.range); }},
        {"ConeAngle", [](LwscReader& r, LwscLight& l) { return r.ReadNumberOrEnvelope(l.cone); }},
        {"EdgeAngle", [](LwscReader& r, LwscLight& l) { return r.ReadNumberOrEnvelope(l.edge); }},
    };
    for (;;) {
        if (int32_t r = NeedLine())
            return r;
        const std::string word = FirstWord();
        if (word == "ShadowType") {
            const int32_t r = ReadLong(light.shadowType);
            // A light is kept only when its closing line could be read.
            if (r == 0)
                lights_.push_back(std::move(light));
            return r;
        }
        // Keywords outside the table are passed over, so a scene may hold light settings that are
        // not used here.
        if (const TKeyword* keyword = kKeywords.Find(word.c_str()))
            if (const int32_t r = (*keyword)(*this, light))
                return r;
    }
}

// Entered with "ShowCamera" as the current line; the motion must follow at once. "DepthOfField"
// closes the block and stores the camera, so a camera without that line runs into the end of the
// file and fails the import.
int32_t LwscReader::ReadCameraBlock()
{
    LwscCamera camera;
    LwscMotion m{};
    if (int32_t r = ReadMotion("CameraMotion", m))
        return r;
    LwscTakeMotion(m, camera);
    for (;;) {
        if (int32_t r = NeedLine())
            return r;
        const std::string word = FirstWord();
        int32_t r = 0;
        if (word == "ParentObject")
            r = ReadLong(camera.parent);
        else if (word == "TargetObject")
            r = ReadLong(camera.target);
        else if (word == "ZoomFactor")
            r = ReadNumberOrEnvelope(camera.zoom);
        else if (word == "DepthOfField") {
            cameras_.push_back(camera);
            return 0;
        }
        if (r)
            return r;
    }
}

int32_t LwscReader::ReadBackdropBlock()
{
    LwscBackdrop backdrop;
    // The switch stands on the line that opened the block, so it is read before moving on.
    if (int32_t r = ReadLong(backdrop.solid))
        return r;
    if (int32_t r = NeedLine())
        return r;
    if (FirstWord() != "BackdropColor")
        return kPlugErrOpen;
    if (int32_t r = ReadTriple(backdrop.color))
        return r;
    // Lines between the colour and "DataOverlayLabel" are skipped. That keyword is what completes
    // the backdrop.
    for (;;) {
        if (int32_t r = NeedLine())
            return r;
        if (FirstWord() == "DataOverlayLabel") {
            backdrops_.push_back(backdrop);
            return 0;
        }
    }
}

int32_t LwscReader::GetFlags(PluginObject object, int32_t selector)
{
    // The host passes attributes as floats, while the flags are an integer sharing the same bytes.
    // Copying the bytes keeps the bits; a conversion between the number types would change them.
    // The zeroed buffer yields 0 if nothing is filled in.
    float data[4] = {};
    host_->HostGetObjectAttributes(doc_, object, selector, data);
    int32_t flags = 0;
    std::memcpy(&flags, data, sizeof(flags));
    return flags;
}

void LwscReader::SetFlags(PluginObject object, int32_t selector, int32_t flags)
{
    float data[4] = {};
    // The bits are copied, not converted, to match GetFlags. Callers start from the flags read
    // there and change only the bits they mean to.
    std::memcpy(data, &flags, sizeof(flags));
    host_->HostSetObjectAttributes(doc_, object, selector, data);
}

LwscObject* LwscReader::FindSceneObject(int32_t number)
{
    // Object 1 is the first entry. Zero, negative numbers and numbers past the end give null,
    // which Link and Target take as no link.
    return number >= 1 && size_t(number) <= objects_.size() ? &objects_[size_t(number - 1)] : nullptr;
}

// Attaches the child to the numbered parent and then moves it back by the parent's pivot. Does
// nothing when either side has no object, as when a file was not found.
void LwscReader::Link(PluginObject child, int32_t parent)
{
    LwscObject* p = FindSceneObject(parent);
    if (!child || !p || !p->object)
        return;
    float handle[4] = {};
    // The handle travels as raw bytes inside the float array that the host call takes.
    std::memcpy(handle, &child, sizeof(child));
    host_->HostSetObjectAttributes(doc_, p->object, 17, handle);
    float placement[13] = {};
    host_->HostGetObjectAttributes(doc_, child, 4, placement);
    // The last three of the 13 floats are shifted: a parent's pivot of 0, 1, 0 lowers the second
    // of them by 1. The placement is read after attaching, so the shift applies to the state under
    // the parent.
    for (int i = 0; i < 3; ++i)
        placement[10 + i] -= p->pivot[i];
    host_->HostSetObjectAttributes(doc_, child, 4, placement);
    PlacementKey(child);
}

void LwscReader::Target(PluginObject item, int32_t target)
{
    LwscObject* t = FindSceneObject(target);
    if (!item || !t || !t->object)
        return;
    float handle[4] = {};
    // The target's handle is passed as raw bytes, as in Link.
    std::memcpy(handle, &t->object, sizeof(t->object));
    host_->HostSetObjectAttributes(doc_, item, 8, handle);
    PlacementKey(item);
}

// Creates objects and lights and looks up the camera before linking anything, since links need the
// handles of both sides. The distant lights must also be counted before the backdrop is set.
int32_t LwscReader::BuildScene()
{
    int32_t suns = 0;
    host_->HostPrepareSceneImport(doc_, &suns);
    float sky[3] = {0, 0, 0}, skyIntensity = 0;
    // Fetched only for the intensity, which is handed back unchanged with the scene's new colour.
    // File colours run from 0 to 255 and the host takes 0 to 1.
    host_->HostGetSkyAmbient(doc_, sky, &skyIntensity);
    host_->HostSetSkyAmbient(doc_, header_.ambient[0] / 255.0f, header_.ambient[1] / 255.0f, header_.ambient[2] / 255.0f,
                             skyIntensity);
    host_->HostAddAllSkyKeys(doc_, -1.0f);

    std::vector<PluginObject> loaded;
    for (LwscObject& object : objects_) {
        if (object.kind == 1) {
            const std::string found = locator_->LocateMissingFile(ConvertColonPath(object.path), path_, true, true);
            if (host_->HostPumpMessages)
                host_->HostPumpMessages();
            // A file that was not located leaves out this object only. Its record keeps a null
            // handle, so the numbering of the others does not shift.
            if (found.empty())
                continue;
            // Bytes 8 to 11 of the file name its layout. The zeroed buffer makes a short or
            // unopened file compare as not "LWO2", and it then goes to the other reader.
            char head[12] = {};
            if (FILE* f = std::fopen(found.c_str(), "rb")) {
                (void)!std::fread(head, 1, sizeof(head), f);
                std::fclose(f);
            }
            // Objects of either layout: both readers place an object of a scene.
            const int32_t result = std::memcmp(head + 8, "LWO2", 4) == 0 ? ReadLwo2Object(host_, found.c_str(), &object)
                                                                          : ReadLwobObject(host_, found.c_str(), &object);
            // Unlike a missing file, a file that cannot be read ends the whole import.
            if (result)
                return result;
            if (object.object)
                loaded.push_back(object.object);
        } else {
            // A null object has no geometry of its own, so a "sphr" object carrying its name
            // stands in for it. One that cannot be created is left out and the import goes on.
            if (host_->HostCreateObject(doc_, LwscCode("sphr"), &object.object, object.path.c_str()) != 0)
                object.object = nullptr;
            if (!object.object)
                continue;
            SetFlags(object.object, 10, GetFlags(object.object, 10) | 0x1);
            PlaceSceneObject(host_, doc_, object.object, object);
        }
    }
    // Only objects from files are grouped, and a single one needs no group.
    if (loaded.size() >= 2)
        host_->HostGroupObjects(doc_, loaded.data(), int32_t(std::min<size_t>(loaded.size(), INT32_MAX)), "LWS Group",
                                nullptr);

    int distant = 0;
    for (LwscLight& light : lights_) {
        // Distant lights get no object; only their number is used, when the backdrop is set.
        if (light.kind == 1)
            ++distant;
        if (light.kind != 2 && light.kind != 3)
            continue;
        // Both literals have the same length, so the conditional keeps the array type that
        // LwscCode asks for.
        if (host_->HostCreateObject(doc_, LwscCode(light.kind == 2 ? "sphl" : "conl"), &light.object, light.name.c_str()) != 0)
            light.object = nullptr;
        if (!light.object)
            continue;
        const float color[3] = {light.color[0] / 255.0f, light.color[1] / 255.0f, light.color[2] / 255.0f};
        host_->HostSetObjectAttributes(doc_, light.object, 22, color);
        const float intensity = light.intensity * 1.4f;
        host_->HostSetObjectAttributes(doc_, light.object, 21, &intensity);
        // Clears the bits first, so that the choice below leaves exactly one of 0x20000000, with a
        // range, and 0x400, without falloff.
        int32_t flags = GetFlags(light.object, 10) & ~int32_t(0x20000000u | 0x80000000u | 0x400u);
        if (light.falloff) {
            flags |= 0x20000000;
            host_->HostSetObjectAttributes(doc_, light.object, 23, &light.range);
        } else {
            flags |= 0x400;
        }
        flags = light.shadowType == 0 ? flags | 0x800 : flags & ~0x800;
        SetFlags(light.object, 10, flags);
        float matrix[12];
        const float scale[3] = {0.2f, 0.2f, 0.2f};
        if (light.kind == 2) {
            // Three rows of a uniform 0.2 scale, then the position. A point light shines alike in
            // every direction, so its angles are not used.
            const float none[12] = {0.2f, 0, 0, 0, 0.2f, 0, 0, 0, 0.2f, light.position[0], light.position[1], light.position[2]};
            std::memcpy(matrix, none, sizeof(matrix));
        } else {
            // A cone of zero angle has no edge to soften.
            const float softness = light.cone != 0 ? light.edge / light.cone * 5.0f : 0.0f;
            host_->HostSetObjectAttributes(doc_, light.object, 29, &softness);
            // The width follows from the cone angle: 45 degrees gives 2 * tan(45) = 2. The
            // softness above is the edge's share of the cone times 5, so an edge of 6 on a cone of
            // 30 gives 1.
            const float v = 2.0f * std::tan(light.cone * float(M_PI / 180.0));
            const float shape[12] = {v, 0, 0, 0, 0, -1, 0, v, 0, 0, 0, 0};
            host_->HostSetObjectAttributes(doc_, light.object, 0, shape);
            // A spot light has a direction, so its heading, pitch and bank go into the matrix
            // along with the scale and position.
            ScenePlacementMatrix(scale, light.heading, light.pitch, light.bank, light.position, matrix);
        }
        host_->HostSetObjectAttributes(doc_, light.object, 3, matrix);
        PlacementKey(light.object);
    }

    for (LwscCamera& camera : cameras_) {
        // Uses the document's object named "Camera". When several cameras are read and that lookup
        // keeps giving the same object, the last one's values stand. If it is not found, the null
        // handle makes the later link steps do nothing.
        if (host_->HostFindObjectByName(doc_, "Camera", &camera.object) != 0 || !camera.object) {
            camera.object = nullptr;
            continue;
        }
        SetFlags(camera.object, 9, GetFlags(camera.object, 9) | 0x20000000);
        const double h = camera.heading * M_PI / 180.0, p = camera.pitch * M_PI / 180.0;
        // Rotation rows from heading and pitch, then the position; both angles at 0 give the
        // identity. Bank is left out because it is sent separately below, and the camera's scale
        // is not applied.
        const float matrix[12] = {float(std::cos(h)), 0, float(-std::sin(h)),
                                  float(std::sin(h) * std::sin(p)), float(std::cos(p)), float(std::cos(h) * std::sin(p)),
                                  float(std::sin(h) * std::cos(p)), float(-std::sin(p)), float(std::cos(h) * std::cos(p)),
                                  camera.position[0], camera.position[1], camera.position[2]};
        host_->HostSetObjectAttributes(doc_, camera.object, 3, matrix);
        // Sent in radians with the sign reversed: a bank of 90 degrees becomes about -1.57.
        const float bank = float(-camera.bank * M_PI / 180.0);
        host_->HostSetObjectAttributes(doc_, camera.object, 19, &bank);
        // A larger zoom gives a narrower view: 3.2 gives 3.3 * atan(1 / 3.2), about 1.0. Zero
        // would divide by zero, so the limit of the arc tangent, a right angle, is used instead.
        const float zoom = float(3.3 * (camera.zoom != 0 ? std::atan(1.0 / camera.zoom) : M_PI / 2));
        host_->HostSetObjectAttributes(doc_, camera.object, 20, &zoom);
        PlacementKey(camera.object);
    }

    for (const LwscBackdrop& backdrop : backdrops_)
        if (backdrop.solid == 1) {
            // The last argument is 1 only when the scene has no distant light.
            host_->HostSetSkyBackdrop(doc_, backdrop.color[0] / 255.0f, backdrop.color[1] / 255.0f,
                                      backdrop.color[2] / 255.0f, uint8_t(distant == 0));
            host_->HostAddAllSkyKeys(doc_, -1.0f);
        }

    // Runs after all objects exist, because a parent may stand later in the file than its child.
    for (LwscObject& object : objects_)
        Link(object.object, object.parent);
    for (LwscLight& light : lights_) {
        // The parent comes before the target, so that the target is set on a light already moved
        // by its parent's pivot.
        Link(light.object, light.parent);
        Target(light.object, light.target);
    }
    for (LwscCamera& camera : cameras_) {
        Link(camera.object, camera.parent);
        Target(camera.object, camera.target);
    }
    return 0;
}

} // namespace

// Reads the scene at the path into the host's current document. Both arguments are needed; a null
// one is refused before the reader is made.
int32_t ReadLwscScene(const PluginHostTable* host, const char* path)
{
    if (!host || !path)
        return kPlugErrNullArg;
    LwscReader reader(host, path);
    return reader.Run();
}
