#include "plugins/terrainsaver/mesh/JpegGlue.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <jerror.h>

#include <iterator>
#include <memory>

namespace jpeg_custom {

namespace {

constexpr int kJpegBufferBytes = 8192;
constexpr int kJpegScriptEntries = 20;
// The compressor's state before jpeg_start_compress (libjpeg's CSTATE_START).
constexpr int kJpegStartState = 100;

// The destination record: libjpeg's manager, then the sink and the buffer.
struct JpegDestination_ {
    jpeg_destination_mgr pub;
    virt_dest_mgr* sink;
    JOCTET* buffer;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, message);
    jpeg_destroy(cinfo);
    throw yqk::ErrorX("JPEG lib", message, true);
}

void JpegInstallErrors_(j_common_ptr cinfo, jpeg_error_mgr& err)
{
    cinfo->err = jpeg_std_error(&err);
    err.error_exit = JpegErrorExit;
}

void JpegInitDestination_(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDestination_*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegBufferBytes));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferBytes;
}

boolean JpegEmptyOutputBuffer_(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDestination_*>(cinfo->dest);
    if (!dest->sink->Write(dest->buffer, kJpegBufferBytes))
        throw yqk::ErrorX("Write to stream failed");
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferBytes;
    return TRUE;
}

void JpegTermDestination_(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDestination_*>(cinfo->dest);
    const size_t used = kJpegBufferBytes - dest->pub.free_in_buffer;
    if (used != 0 && !dest->sink->Write(dest->buffer, int32_t(used)))
        throw yqk::ErrorX("Write to stream failed");
    if (!dest->sink->Flush())
        throw yqk::ErrorX("Write to stream failed");
}

void JpegSetScan_(jpeg_scan_info& scan, int component, int ah, int al)
{
    if (component < 0) {  // DC of all three components, interleaved
        scan.comps_in_scan = 3;
        scan.component_index[0] = 0;
        scan.component_index[1] = 1;
        scan.component_index[2] = 2;
        scan.Ss = 0;
        scan.Se = 0;
    } else {
        scan.comps_in_scan = 1;
        scan.component_index[0] = component;
        scan.Ss = 1;
        scan.Se = 63;
    }
    scan.Ah = ah;
    scan.Al = al;
}

// The scans by quality: (component, Ah, Al), component -1 for the interleaved DC scans.
struct JpegScanStep_ {
    int component, ah, al;
};
constexpr int kY = 0, kCb = 1, kCr = 2, kDC = -1;
constexpr JpegScanStep_ kJpegHighScans_[] = {{kDC, 0, 4}, {kY, 0, 5},  {kDC, 4, 3},  {kY, 5, 4}, {kDC, 3, 2},
                                              {kY, 4, 3},  {kY, 3, 2},  {kDC, 2, 1},  {kY, 2, 1}, {kDC, 1, 0},
                                              {kCr, 0, 0}, {kCb, 0, 0}, {kY, 1, 0}};
constexpr JpegScanStep_ kJpegMiddleScans_[] = {{kDC, 0, 3}, {kY, 0, 4},  {kDC, 3, 2},  {kY, 4, 3},
                                                {kDC, 2, 1}, {kY, 3, 2},  {kDC, 1, 0},  {kY, 2, 1},
                                                {kCr, 0, 0}, {kCb, 0, 0}, {kY, 1, 0}};
constexpr JpegScanStep_ kJpegLowScans_[] = {{kDC, 0, 2}, {kY, 0, 3},  {kDC, 2, 1},  {kY, 3, 2}, {kDC, 1, 0},
                                             {kY, 2, 1},  {kCr, 0, 0}, {kCb, 0, 0}, {kY, 1, 0}};

}  // namespace

// ===================================================================== sinks and sources

bool bitstr_dest_mgr::Write(const uint8_t* bytes, int32_t count)
{
    stream_.Put(bytes, 0, int64_t(count) * 8);
    return true;
}

bool bitstr_dest_mgr::Flush()
{
    stream_.Flush();
    return true;
}

SnapPixelSource::SnapPixelSource(const yqk::Picture& snap, int32_t width, int32_t height)
    : snap_(snap), width_(width), height_(height)
{
}

void SnapPixelSource::Dimensions(int32_t& width, int32_t& height, int32_t& components) const
{
    width = width_;
    height = height_;
    components = snap_.BytesPerPixel();
}

// ===================================================================== compression

void CreateCompress(CompressObject& object)
{
    JpegInstallErrors_(reinterpret_cast<j_common_ptr>(&object.cinfo), object.err);
    jpeg_CreateCompress(&object.cinfo, JPEG_LIB_VERSION, sizeof(object.cinfo));
}

void SetBitStreamDestination(CompressObject& object, virt_dest_mgr& sink)
{
    j_compress_ptr cinfo = &object.cinfo;
    auto* dest = static_cast<JpegDestination_*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(JpegDestination_)));
    dest->pub.init_destination = JpegInitDestination_;
    dest->pub.empty_output_buffer = JpegEmptyOutputBuffer_;
    dest->pub.term_destination = JpegTermDestination_;
    dest->sink = &sink;
    dest->buffer = nullptr;
    cinfo->dest = &dest->pub;
}

void SetProgressionScript(CompressObject& object)
{
    j_compress_ptr cinfo = &object.cinfo;
    if (cinfo->global_state != kJpegStartState)
        ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
    if (cinfo->num_components != 3 || cinfo->jpeg_color_space != JCS_YCbCr) {
        jpeg_simple_progression(cinfo);
        return;
    }
    auto* script = static_cast<jpeg_scan_info*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegScriptEntries * sizeof(jpeg_scan_info)));
    const JpegScanStep_* steps = kJpegLowScans_;
    int count = int(std::size(kJpegLowScans_));
    if (object.quality >= 71) {
        steps = kJpegHighScans_;
        count = int(std::size(kJpegHighScans_));
    } else if (object.quality >= 41) {
        steps = kJpegMiddleScans_;
        count = int(std::size(kJpegMiddleScans_));
    }
    for (int i = 0; i < count; ++i)
        JpegSetScan_(script[i], steps[i].component, steps[i].ah, steps[i].al);
    cinfo->scan_info = script;
    cinfo->num_scans = count;
}

bool WriteJpeg(CompressObject& object, const virt_pixel_source& source, int32_t quality, bool progressive)
{
    j_compress_ptr cinfo = &object.cinfo;
    bool written = false;
    try {
        object.quality = quality;
        int32_t width, height, components;
        source.Dimensions(width, height, components);
        if (components != 1 && components != 3)
            throw yqk::ErrorX("Unknown", "write jpeg: snap must have 1 or 3 comps");
        JpegInstallErrors_(reinterpret_cast<j_common_ptr>(cinfo), object.err);
        cinfo->image_width = JDIMENSION(width);
        cinfo->image_height = JDIMENSION(height);
        cinfo->input_components = components;
        cinfo->in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
        jpeg_set_defaults(cinfo);
        cinfo->optimize_coding = TRUE;
        jpeg_set_quality(cinfo, quality, TRUE);
        if (progressive)
            SetProgressionScript(object);
        jpeg_start_compress(cinfo, TRUE);
        while (cinfo->next_scanline < cinfo->image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(source.Row(height - 1 - int32_t(cinfo->next_scanline)));
            jpeg_write_scanlines(cinfo, &row, 1);
        }
        jpeg_finish_compress(cinfo);
        written = true;
    } catch (const yqk::ErrorX&) {
        written = false;
    }
    jpeg_destroy_compress(cinfo);
    return written;
}

bool CompressJpeg(virt_dest_mgr& destination, const virt_pixel_source& source, int32_t quality, bool progressive)
{
    CompressObject object;
    CreateCompress(object);
    SetBitStreamDestination(object, destination);
    const bool written = WriteJpeg(object, source, quality, progressive);
    return destination.Flush() && written;
}

// ===================================================================== decompression

yqk::Picture* ReadJpeg(jpeg_decompress_struct& dinfo)
{
    std::unique_ptr<yqk::Picture> snap;
    // Errors must come back here as exceptions, never end the program.
    if (dinfo.err)
        dinfo.err->error_exit = JpegErrorExit;
    try {
        jpeg_read_header(&dinfo, FALSE);
        jpeg_start_decompress(&dinfo);
        const int components = dinfo.output_components;
        if (components != 1 && components != 3)
            throw yqk::ErrorX("Can read only 1 or 3 component images");
        snap = std::make_unique<yqk::Picture>(int32_t(dinfo.output_width), int32_t(dinfo.output_height), 0, components);
        int32_t row = snap->Height() - 1;
        while (dinfo.output_scanline < dinfo.output_height) {
            JSAMPROW target = snap->Row(row);
            if (jpeg_read_scanlines(&dinfo, &target, 1) != 1)
                throw yqk::ErrorX("JPEG lib", "no scanline read");
            --row;
        }
        jpeg_finish_decompress(&dinfo);
    } catch (const yqk::ErrorX&) {
        snap.reset();
    }
    jpeg_destroy_decompress(&dinfo);
    return snap.release();
}

yqk::Picture* ReadJpegStdio(FILE* file)
{
    if (!file)
        return nullptr;
    jpeg_decompress_struct dinfo{};
    jpeg_error_mgr err{};
    JpegInstallErrors_(reinterpret_cast<j_common_ptr>(&dinfo), err);
    jpeg_CreateDecompress(&dinfo, JPEG_LIB_VERSION, sizeof(dinfo));
    jpeg_stdio_src(&dinfo, file);
    return ReadJpeg(dinfo);
}

yqk::Picture* ReadJpegFile(const char* path)
{
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file)
        return nullptr;
    yqk::Picture* snap = ReadJpegStdio(file);
    fclose(file);
    return snap;
}

}  // namespace jpeg_custom
