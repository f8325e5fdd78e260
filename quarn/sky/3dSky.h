#pragma once
// C3dSky: the scene's sky entity. Every document owns one. What is here is the part the scene
// code relies on: the two flag words, the load link, the cloud textures and the objects the sky
// owns or shares (star field, aerial perspective, moon picture, HDRI image), the memory dots
// kept with the sky, its sky record table and colour sets, the channel names and the disposal.
// The sky model, its record, its evaluation and its rendering grow this class.

#include <cstdint>

#include "fulcrum/core/FcTypes.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/sky/SkyColor.h"
#include "quarn/sky/SkyRecord.h"
#include "quarn/sky/SkySettings.h"

class C3dAerialPerspective;
class C3dRaytraceParm;
class CAbstractOptimizer;
class CSkyTextureView;
class C3dHDRImage;
class C3dStarField;
class C3dTexture;
class C3dBaseSpoolTable;
class C3dBaseSys;
class CPictureHolder;
class w3dCAnimManager;

// The values the render preparation derives from the sky's settings and the sun light; the
// per-ray operations only read them while a render runs.
struct SSkyRenderBlock {
    C3dColor RenBaseC, RenHorizontC, RenDomeC;
    C3dVector SunDir;
    C3dColor SunDiscC, SunHaloC;
    double SunGlowExp = 0.0, RenSunGlowS = 0.0, RenSunDiscI = 0.0;
    C3dVector LightDir;
    C3dColor LightC;
    double LightInt = 0.0;
    C3dVector MoonDir;
    C3dColor MoonDiscC, MoonHaloC;
    double MoonGlowExp = 0.0, RenMoonGlowS = 0.0, RenMoonDiscI = 0.0;
    double RenMoonPhAng = 0.0, RenMoonPhES = 0.0, RenMoonPhTA = 0.0, RenMoonPhHard = 0.0;
    double RenBaseIllScl = 0.0, RenMaxIllScl = 0.0, RenLinkColBl = 0.0, RenLinkValBl = 0.0;
    double RenRingInt = 0.0, RenRingPriWid = 0.0, RenRingSecWid = 0.0;
    double RenRBowDist = 0.0, RenRBowVisi = 0.0, RenRBowPriWid = 0.0, RenRBowSecWid = 0.0;
    double RenRBowGndFad = 0.0, RenRBowGndPos = 0.0, RenRBowCldFad = 0.0, RenRBowCldPos = 0.0;
    C3dVector BodyDir;
    C3dColor BodyC, BodyHaloC;
    double HorizonHaze = 0.0;
    double RenSkyLevelLow = 0.0, RenSkyLevel = 0.0;
    double CloudPlaneLow = 0.0, CloudPlane = 0.0;
    double RenCloudXLow = 0.0, RenCloudZLow = 0.0, RenCloudX = 0.0, RenCloudZ = 0.0;
    double CloudScale = 0.0, CloudScaleLow = 0.0;
    double RenCloudTurbulence = 0.0, RenCloudTurbulenceLow = 0.0, RenCloudPhase = 0.0, RenCloudPhaseLow = 0.0;
    C3dColor RenCumulusC, RenAmbientTintC, CloudLightC, RenAmbientC;
    double RenAmbientInt = 0.0, RenShadowInt = 0.0;
    double HazeStart = 0.0, HazeDistance = 0.0;
    C3dColor RenHazeC;
    float HazeWeights[3] = {0.0f, 0.0f, 0.0f};
    double FogStart = 0.0, FogScale = 0.0;
    C3dColor RenFogC;
};

class C3dSky : public C3dAnimBase, public SSkyRenderBlock {
public:
    static constexpr uint32_t kChannelCount = 63;
    static constexpr uint32_t kDefaultFlags = 0x3e0006b3;
    static constexpr uint32_t kDefaultFlags2 = 0x1000;
    static constexpr uint32_t kMemoryDots = 5;
    static constexpr uint32_t kColorSets = 5;
    // Bytes of the record after the entity header, and the whole record.
    static constexpr uint32_t kRecordVersion = 10;
    static constexpr uint32_t kRecordSize = 20100;
    static constexpr uint32_t kPersistentSize = 20364;

    // How a channel is animated: no timeline, doubles, colours or a vector.
    enum class EChannelKind { kNone, kDouble, kColor, kVector };
    static EChannelKind ChannelKind(uint32_t channel);

    // SkyFlags bits the scene code names.
    enum : uint32_t {
        kHazeOn = 0x1,
        kDomeColorOn = 0x100,
    };

    // What a sky record links: the cloud textures and the channel timelines, by resource id.
    class C3dSkyLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dBaseSky"; }
        int32_t version = 0;
        uint32_t textureTypes[2] = {0, 0};  // four-character codes; 0: none
        int32_t textureIds[2] = {0, 0};
        int32_t timelineIds[kChannelCount] = {};  // 0: no timeline
    };

    // Zeroes the links, the colours and the render values, and makes the sky's HDRI image and
    // its aerial perspective; a sky is usable once SetDefaults ran or a record was read.
    C3dSky();
    // Drops the load link, the star field, the cloud textures, the aerial perspective, the
    // moon picture's use and the HDRI image, in that order.
    ~C3dSky() override;

    uint32_t FamilyCode() const override { return FourCC("sky0"); }
    uint32_t TypeCode() const override { return FourCC("base"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("sky0"); }
    const char* ResourceTypeName() const override { return "C3dBaseSky"; }
    // Every setting back to its default, the timelines deleted, the aerial perspective reset
    // and the dots' HDRI ids cleared. The program-wide memory dots are left alone: preview and
    // temporary skies are made with their defaults too. Textures, moon picture, HDRI image and
    // star field stay.
    void SetDefaults() override;
    // Makes destination look exactly like source: cloud texture descriptions (where both skies
    // have the texture), flags, settings, render values, moon picture, HDRI image values and a
    // separate copy of the star field. Timelines, their ids, the dots' HDRI ids and the aerial
    // perspective are not copied. 0 (also for one sky given twice), 9 or the star field's
    // code; the destination then has no star field.
    static int32_t CopySettings(C3dSky* destination, const C3dSky* source);
    void DropLoadLink() override;
    uint32_t ChannelCount() const override { return kChannelCount; }
    // The channel's name; 6 (the text unchanged) for a channel without a timeline, 6 with the
    // text emptied for a channel the sky lacks.
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    // The timeline of the channel's kind bound to its member; none for a channel without one.
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    // Evaluates the channels and moves the clouds with the wind from the first wind key up to
    // the time, in steps of 0.005; only in animation mode with timelines.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    uint32_t PersistentSize() const override { return kPersistentSize; }
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // Reads a record of any version (1 to 10) after the entity header, converting older ones
    // to two cloud layers, and builds LoadLink. Replaces the program-wide memory dots from
    // version 3 on. 9 with offset 0 for a version of 0 or less; 2 when a record of version 1-9
    // is cut short (nothing is changed then). A short version-10 record reads as zeros.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The per-version readers; offset is at the record's version word.
    virtual int32_t ReadRecordV7(const uint8_t* data, uint32_t size, uint32_t& offset);
    virtual int32_t ReadRecordV8(const uint8_t* data, uint32_t size, uint32_t& offset);
    virtual int32_t ReadRecordV9(const uint8_t* data, uint32_t size, uint32_t& offset);
    virtual int32_t ReadRecordV10(const uint8_t* data, uint32_t size, uint32_t& offset);
    // Reads the record, then what its link names: the cloud textures, the moon picture (from
    // the picture list), the HDRI image and the channel timelines; then the memory dots' HDRI
    // images (their failures not reported). The first failure stops the load and keeps
    // LoadLink; 6 for a moon picture the list lacks.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    // The cloud textures that no database holds, the HDRI image, the memory images, the key
    // records of the keyed channels, the scene file's sky mark, then the sky's own entry.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The entries of the cloud textures under the ids of the sky's link, then its own.
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    // Each channel's key-record id: 0 without keys, else a free id for the channel's name.
    int32_t ChooseChannelRecordIds(C3dEntityStore& store, int32_t ids[kChannelCount]) const;

    // The colour of a ray that hit nothing, blended into its colour by weight (-1: added), then
    // the atmosphere over the ray. highRange boosts the sun disc by the sun light's intensity;
    // zenith, when given, stands in for the dome's zenith colour. SkyColor uses the ray's
    // thread slot, SkyColorST the single-thread state.
    void SkyColor(SRay& ray, float weight, bool highRange, const C3dColor* zenith = nullptr) const;
    void SkyColorST(SRay& ray, float weight, bool highRange, const C3dColor* zenith = nullptr) const;
    // The glow colour and exponent of a light at elevation e with haze h in the soft and dark
    // sky modes; in the others neither is written.
    void SunGlowColor(C3dColor& out, const double& elevation, const double& haze, double& exponent) const;
    // Where the ray leaves the spherical cloud shell of the given radius: point (in: the
    // layer's offsets) becomes that place, scaled; false, point unchanged, when it misses.
    bool CloudShellPoint(const SRay& ray, C3dVector& point, bool lower, double radius) const;
    // A shadow ray that escaped towards a light passes the cloud layers that cast shadows: each
    // multiplies its transmission by (1 - the layer's cover there) x the ray's climb. Nothing
    // for a ray that does not climb. The MT form uses the ray's thread's texture state.
    void CloudShadowST(SRay& ray) const;
    void CloudShadowMT(SRay& ray) const;
    // The ten-octave breakup masks of the cloud layers at (x, z).
    double UpperCloudMask(double x, double z) const;
    double LowerCloudMask(double x, double z) const;

    // The star field from the catalogue (every second slot filled; -43 when the catalogue
    // cannot be opened, the field kept with empty stars) or at random from StarSeed; none
    // when both counts are 0. 0 or an error code.
    int32_t LoadStarCatalogue();
    int32_t MakeRandomStarField();
    void ReleaseStarField();
    // Scatters the aerial perspective into the ray: the single-thread form (recording the
    // last entry and exit), or the thread-indexed one.
    void ApplyAerialPerspective(SRay& ray, bool threadIndexed = false) const;

    // Before a render, on the user-interface thread: takes the scene's sun light (the first
    // one named "sunlight", else the first) and derives the render values, the star rotation
    // and (stars or comets on) the star field. Writes the sun light's sky, direction and
    // colour. 0 also without a sun light (nothing changed), the table's error when it cannot
    // be held, else the star field's code. view: the camera's matrix, or null.
    int32_t PrepareForRender(C3dBaseSpoolTable* table, const C34Matrix* view);

    // The atmosphere over the length the ray's colour travelled: fog and haze (not with the
    // atmosphere model), rainbows, visible air and the atmosphere model; only the ray's colour
    // changes. The MT form passes the ray's thread on.
    void ApplyAtmosphereST(SRay& ray, double length) const;
    void ApplyAtmosphereMT(SRay& ray, double length) const;

    // Renders the whole sky as a size x size angular map into the image (four bytes a pixel,
    // shared-exponent form): the centre looks along +z, the rim along -z, rays from (0, 1, 0).
    // The parameters' environment shows this sky and structure (null: the parameters' own) is
    // rebuilt as their acceleration structure for the duration; both are restored on every
    // exit. With upperHalfOnly the lower half of the image stays black. Progress is reported
    // every 300 pixels; a cancel stops with 0 and leaves the image partly filled and not marked
    // rendered. 9 when the pixels cannot be had, 18 while a render runs, else 0.
    int32_t RenderToHdrImage(int32_t size, C3dHDRImage* image, C3dRaytraceParm& parameters, bool upperHalfOnly,
                             CAbstractOptimizer* structure = nullptr);
    // Renders the sky into a 512 x 512 texture (azimuth across, polar angle down) without
    // visible air and the atmosphere model, with previewStructure as the parameters'
    // acceleration structure, and hands it to the view. The two sky flags and the structure are
    // restored afterwards. A failed shadow-cache reset leaves the view's texture as it is. 0;
    // 9 when the texture cannot be made, 18 while a render runs.
    int32_t RenderPreviewTexture(CSkyTextureView* view, C3dRaytraceParm& parameters,
                                 CAbstractOptimizer* previewStructure = nullptr);

    // Sets (on) or clears bits of SkyFlags.
    void SetFlag(uint32_t bits, bool on);
    // Sets (on) or clears bits of SkyFlags2.
    void SetFlag2(uint32_t bits, bool on);
    // Stores a cloud texture (index 0 or 1), holding one reference on it; the texture it
    // replaces is let go (deleted after its last reference) unless releaseOld is false and a
    // new texture is given. false for another index.
    bool SetTexture(uint32_t index, C3dTexture* texture, bool releaseOld = true);
    // Takes a new moon picture (one more use) and lets the old one go.
    void SetMoonImage(CPictureHolder* picture);
    void SetLoadLink(C3dSkyLink* link);

    // The clock whose animation mode and end time the wind evaluation reads; none: the sky
    // does not animate.
    void SetClock(const w3dCAnimManager* clock) { clock_ = clock; }

    uint32_t SkyFlags = 0;
    uint32_t SkyFlags2 = 0;
    C3dSkyLink* LoadLink = nullptr;
    C3dSkyLink SkyLink;
    C3dAerialPerspective* AerialPerspective = nullptr;
    double SkyLevel = 42.48046875;
    double SkyLevelLow = 18.06640625;
    C3dColor CumulusC{0.8f, 0.8f, 0.8f};
    C3dColor CirrusC{1.0f, 1.0f, 1.0f};
    double CloudX = 0.0, CloudZ = 0.0;
    double CloudXLow = 0.0, CloudZLow = 0.0;
    double Cover = 0.5, CoverLow = 0.5;
    double Amplitude = 1.0, AmplitudeLow = 1.0;
    double Frequency = 0.25, FrequencyLow = 0.25;
    double CloudTurbulence = 0.0, CloudTurbulenceLow = 0.0;  // breakup amounts
    double CloudPhase = 0.0, CloudPhaseLow = 0.0;            // breakup altitudes
    C3dColor BaseC{0.2f, 0.2f, 1.0f};
    C3dColor HorizontC{1.0f, 1.0f, 1.0f};
    C3dColor DomeC{0.0f, 0.0f, 0.0f};
    C3dColor DefaultC{0.2f, 0.2f, 1.0f};
    double ShadowInt = 0.1;
    C3dColor AmbientC{0.5f, 0.5f, 0.5f};
    double AmbientInt = 1.0;
    C3dColor HazeC{1.0f, 1.0f, 1.0f};
    double HazeAmount = 0.4;
    C3dColor HazeShfClr{0.0f, 0.05f, 0.25f};
    double HazeOffset = 0.5;
    double HazeClpDst = 1.0 / 0.0;
    double HazeThick = 0.5;
    C3dColor FogC{1.0f, 1.0f, 1.0f};
    double FogThick = 0.0;
    double FogAmount = 0.0;
    double FogOffset = 0.11;
    double FogClpDst = 1.0 / 0.0;
    double SunGlowS = 1.0, MoonGlowS = 1.0;
    double SunDiscI = 1.0, MoonDiscI = 1.0;
    double MoonPhAng = 220.0;
    double MoonPhES = 0.0;
    double MoonPhTA = -30.0;
    double MoonPhHard = 1.0;
    double BaseIllScl = 1.0, MaxIllScl = 3.0;
    double LinkColBl = 1.0, LinkValBl = 1.0;
    double RingInt = 1.0;
    double RingPriWid = 5.0, RingSecWid = 2.5;
    double RBowDist = 100.0;
    double RBowVisi = 0.3;
    double RBowPriWid = 0.1405408347024, RBowSecWid = 0.1051042352657;
    double RBowGndFad = 2.0, RBowGndPos = 0.0;
    double RBowCldFad = 2.0, RBowCldPos = 0.0;
    double VisiAirDen = 0.5;
    int32_t VisiAirQuality = 500;
    double WindDir = 0.0, WindDirCulumus = 0.0;
    double WindSpeed = 0.1, WindSpeedCulumus = 0.1;
    double WindTurb = 0.5, WindTurbCulumus = 0.5;
    int32_t StarCount = 2000;
    int32_t CometCount = 10;
    double StarInt = 1.0;
    double CometInt = 1.0;
    C3dVector StarOrient{0.0, 1.0, 0.0};
    C3dTexture* CloudTextures[2] = {nullptr, nullptr};
    C3dStarField* StarField = nullptr;
    CPictureHolder* MoonImage = nullptr;
    int32_t MoonImageId = 0;
    C3dHDRImage* HdrImage = nullptr;
    int32_t HdrImageId = 0;
    int32_t DotHdriIds[kMemoryDots] = {};
    int32_t StarSeed = 0;
    C34Matrix StarRotation;
    C34Matrix StarRotationInverse;
    // The render values in the form the sky colour of rays that miss reads them.
    SSkyRenderValues Render;
    // The key-record ids of the channels, chosen while the sky is written.
    int32_t TimelineIds[kChannelCount] = {};

    // The memory dots kept with the sky: their settings, used marks and values.
    SSkySettings DotSettings[kMemoryDots];
    int32_t DotUsed[kMemoryDots] = {};
    int32_t DotValues[kMemoryDots] = {};

    SSkyRecordTable Records;
    SSkyColorSet ColorSets[kColorSets];

private:
    int32_t CreateStarField_();
    int32_t ReadOldRecord_(const uint8_t* data, uint32_t size, uint32_t& offset, int32_t version);
    void SetStarRotation_();
    // The steps of PrepareForRender after the sun is found.
    void ShadesBySunHeight_(double y, double h, bool byElevation, bool model);
    void MoonOppositeSun_(const C3dVector& D);
    void CopyRenderScalars_();
    void TintCloudsByHeight_(double y, double m);
    void PrepareCloudTextures_();
    void PlaceCloudLayers_(double h, const C34Matrix* view);
    void MixDomeColour_(bool byElevation);
    void WeighHaze_();
    void ApplyAtmosphere_(SRay& ray, double length, bool threadIndexed) const;
    void ApplyFogAndHaze_(SRay& ray, double length) const;
    void ApplyRainbow_(SRay& ray) const;
    // A fog or haze colour blended toward the sun's and the moon's disc colours along d.
    void TintBySunAndMoon_(C3dColor& c, const C3dVector& d) const;
    // Hands the render values to the form the sky colour of rays that miss reads.
    void PublishRenderValues_();
    // Blends the stars and comets of the ray's grid cell into acc, at visibility V.
    void DrawStars_(C3dColor& acc, const C3dVector& d, double V, double hz) const;
    void SkyColor_(SRay& ray, float weight, bool highRange, const C3dColor* zenith, bool threadIndexed) const;
    // The steps of the sky colour: each blends its part into acc and lowers the stars' visibility.
    void DistantLightsInSky_(C3dColor& acc, double& visible, const C3dVector& d) const;
    void SunInSky_(C3dColor& acc, double& visible, double sunDot, double sunIllusion, bool highRange) const;
    void MoonInSky_(C3dColor& acc, double& visible, const C3dVector& d, double moonIllusion, double hw) const;
    void UpperCloudLayer_(C3dColor& acc, double& visible, const SRay& ray, bool mt, int32_t thread, double hw,
                          bool starsOn) const;
    void LowerCloudLayer_(C3dColor& acc, double& visible, const SRay& ray, bool mt, int32_t thread, double sunHalf,
                          bool starsOn) const;
    void CloudShadow_(SRay& ray, bool threadIndexed) const;
    // The moon picture's brightness at disc position (x, y) (each -1 to 1) laid over the disc
    // colour; nothing without a picture that can be held.
    void MoonPictureShade_(C3dColor& disc, double x, double y) const;
    // Where the ray meets a cloud layer, as texture coordinates and altitude. The plane layer's
    // distance is taken as an absolute height difference for the sky colour, signed for shadows.
    void CloudLayerPoint_(const SRay& ray, bool lower, bool signedDistance, double& x, double& alt, double& z) const;
    // A layer's cover from its texture value at (x, z), with the breakup mask; not clamped.
    double CloudOpacity_(bool lower, double value, double x, double z) const;
    // The member a channel drives, null for a channel without a timeline.
    void* ChannelMember_(uint32_t channel);
    const w3dCAnimManager* clock_ = nullptr;
};

// The visible air gathered along the ray from the lights that have it: a colour and an amount.
// Installed by the lights' shading; empty: no visible air.
extern void (*gSkyVisibleAir)(int32_t quality, SRay& ray, C3dColor& colour, double& amount, double density,
                              bool threadIndexed);

// The atmosphere of the sky the ray's render sees (its environment's, else its settings'),
// over the path length; nothing without a sky. InstallSkyShadingServices puts it into the
// render's shading services, and the cloud shadow into the shading of escaped shadow rays.
void ApplySkyAtmosphere(SRay& ray, double pathLength, bool threadIndexed);
void SkyCloudShadow(SRay& ray, const C3dSky& sky, bool threadIndexed);
// The lighting preparation of an image as the HDRI light's preview asks for it: with the
// image's own use-quality flag. Also installed by InstallSkyShadingServices.
void SkyPrepareHdriLighting(C3dHDRImage* image);
void InstallSkyShadingServices();
// Lets scene documents make their sky and find its HDRI image through this sky class.
void InstallDocumentSkyServices();

// A new sky with its defaults, added to the database when one is given. 9, 13 (not valid) or
// the database's code, with out null.
int32_t CreateSky(C3dSky*& out, C3dBaseSys* database);
// A new cloud texture with its defaults; 9 or 13 with out null.
int32_t CreateTexture(C3dTexture*& out);

// The parameter name of a sky channel (also the type of its key record); null past the last.
const char* SkyChannelName(uint32_t channel);
