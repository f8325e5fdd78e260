// picker_redraw_bench [--calls n]: the time one redraw takes while the user drags: the instancing
// lab's pie chart (120 x 120, and 240 x 240) with 3 and 12 species, each pixel inside the circle
// tinted by its sector, the labels drawn; and the 150 x 100 colour field recomputed for a new
// hue. Each figure is the mean of n calls (default 200), the least of three rounds, set beside
// the 16.7 ms of a 60-frames-a-second redraw.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchProgram.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/controls/ColourField.h"
#include "quarn/controls/PieChartCtrl.h"

namespace {

int32_t gPickerCalls = 200;

double PickerBestMicros(const std::function<void(int32_t)>& call)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < gPickerCalls; ++i)
            call(i);
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / gPickerCalls);
    }
    return best;
}

void PickerReport(const char* what, double micros)
{
    std::printf("%-44s %9.1f us a redraw (%.2f%% of a 16.7 ms frame)\n", what, micros, micros / 16700.0 * 100.0);
}

class CPickerBenchApp : public CBenchProgramApp {
public:
    bool Measure() override
    {
        CAppl* appl = CAppl::Appl();
        if (!appl || !appl->SpoolEnv() || !appl->ResEnv())
            return false;
        for (int32_t side : {120, 240})
            for (int32_t species : {3, 12}) {
                CImParms parms;
                CImParms pristineParms;
                CImage picture(CImCreation(appl->SpoolEnv(), uint32_t(side), uint32_t(side)), parms);
                CImage pristine(CImCreation(appl->SpoolEnv(), uint32_t(side), uint32_t(side)), pristineParms);
                if (!picture.IsValid() || !pristine.IsValid() || !pristine.SetIVs(0xFFFFFFFFu))
                    return false;
                CFoStyle style(C22Matrix(12.0f), CImVector(0xFF000000u), false, false);
                CFoStyle* labels = style.SetFont(*appl->ResEnv(), "helvetica bold", false) == 0 ? &style : nullptr;
                CBrushSpeciesChart pie;
                for (int32_t n = 0; n < species; ++n) {
                    SBrushSpecies s;
                    s.name = "species " + std::to_string(n);
                    s.element.proportion = 1.0f / float(n + 1);
                    AddBrushSpecies(pie.Species(), s);
                }
                (void)pie.PickSectorAt(0.1);
                const float start = pie.Current().element.proportion;
                // A drag step moves the share one pixel's worth and draws the chart again.
                const double micros = PickerBestMicros([&](int32_t i) {
                    (void)pie.DragCurrentShare(i % 2 ? 2 : -2, start);
                    (void)DrawPieChart(picture, pristine, pie.Species(), labels);
                });
                char what[80];
                std::snprintf(what, sizeof what, "pie chart %d x %d, %d species", side, side, species);
                PickerReport(what, micros);
            }
        CImage* field = nullptr;
        if (!BuildColorFieldImage(appl->SpoolEnv(), field) || !field)
            return false;
        PickerReport("colour field 150 x 100, a new hue",
                     PickerBestMicros([&](int32_t i) { DrawColorField(field, float(i % 360)); }));
        delete field;
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--calls") == 0)
            gPickerCalls = std::max(1, std::atoi(argv[++i]));
    return RunBenchProgram<CPickerBenchApp>("picker_redraw_bench");
}
