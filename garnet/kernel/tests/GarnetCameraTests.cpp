// The kernel camera: its frustum, the view it loads, the ground clip and its symbol, drawn into
// the offscreen context; and the frustum record.

// The extension prototypes as the drawing tests ask for them: the test sources share one unity
// build, and the first include of the OpenGL header decides.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "garnet/kernel/GarnetCamera.h"
#include "garnet/kernel/tests/GarnetOffscreen.h"

namespace {

// A perspective camera of a 90-degree view onto the whole offscreen frame.
void CameraFrame(CGarnetCamera& camera, int32_t width, int32_t height)
{
    // A right angle makes the half angle 45 degrees, and with the near plane at 1 the top bound is
    // tan(45) x 1 = 1 and the right bound equals width / height. The expected numbers in the tests
    // below rest on this and on the far plane at 100.
    camera.SetViewAngle(float(M_PI / 2));
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(100.0f);
    const int32_t rect[4] = {0, 0, width, height};
    camera.SetFrustumRect(rect);
}

} // namespace

// Adds nothing to the offscreen fixture; deriving from it gives these tests a suite name of their
// own.
class GarnetCameraTest : public GarnetOffscreenTest {};

TEST_F(GarnetCameraTest, TheViewportOffsetShiftsTheFrustumByWholePixels)
{
    const struct {
        float offset[2];
        int32_t width, height;
    } cases[] = {{{0.0f, 0.0f}, 200, 100}, {{1.0f, 0.0f}, 200, 100}, {{0.0f, -2.0f}, 200, 100},
                 {{0.5f, 0.25f}, 64, 64}};
    // Besides whole pixels the last case moves by fractions: at 64 x 64 a pixel is 2 / 64 =
    // 0.03125 wide on the near plane, so an offset of 0.5 shifts x by -0.015625. Nothing may round
    // the offset to whole pixels first.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset[0] << " " << c.offset[1] << " " << c.width);
        CGarnetCamera camera;
        CameraFrame(camera, c.width, c.height);
        camera.SetViewportOffset(c.offset);
        camera.ApplyFrustum(CMatrix());
        float b[4];
        camera.GetFrustumBounds(b);
        // Unshifted: tan(45 degrees) x near = 1 high, times the aspect wide.
        const float right = float(c.width) / float(c.height), top = 1.0f;
        // One pixel is the near plane's width over the pixel count. At 200 x 100 the right bound
        // is 2, a pixel is 4 / 200 = 0.02, and an offset of 1 gives the bounds -2.02 and 1.98. The
        // signs differ by axis: a positive x offset lowers both x bounds, a positive y offset
        // raises both y bounds.
        const float dx = -(2.0f * right / float(c.width)) * c.offset[0];
        const float dy = (2.0f * top / float(c.height)) * c.offset[1];
        EXPECT_NEAR(b[0], -right + dx, 1e-5f);
        EXPECT_NEAR(b[1], right + dx, 1e-5f);
        EXPECT_NEAR(b[2], -top + dy, 1e-5f);
        EXPECT_NEAR(b[3], top + dy, 1e-5f);
        // Built from the bounds just read back and compared exactly, so the loaded projection and
        // GetFrustumBounds must come from the same float values. The planes repeat those set in
        // CameraFrame.
        CMatrix frustum;
        frustum.SetPerspective(b[0], b[1], b[2], b[3], 1.0f, 100.0f);
        EXPECT_EQ(context_->ProjectionMatrix(), frustum);
    }
}

TEST_F(GarnetCameraTest, TheFrustumAndOrthoMatricesAreOpenGLsOwn)
{
    // The second box is off centre, so the terms that vanish for a symmetric one are tested too:
    // (0.7 - 0.3) / (0.7 + 0.3) = 0.4 for x.
    const float cases[][6] = {{-1.0f, 1.0f, -0.5f, 0.5f, 1.0f, 100.0f}, {-0.3f, 0.7f, -0.2f, 0.4f, 0.5f, 20.0f}};
    for (const auto& c : cases) {
        CMatrix frustum, ortho;
        frustum.SetPerspective(c[0], c[1], c[2], c[3], c[4], c[5]);
        ortho.SetOrtho(c[0], c[1], c[2], c[3], c[4], c[5]);
        GLfloat fromGL[2][16];
        // glFrustum and glOrtho multiply onto the current matrix, hence the identity before each.
        // The push and pop put back the projection that the context loaded, and the mode returns
        // to modelview because later matrix calls act on whichever mode is current.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glFrustum(c[0], c[1], c[2], c[3], c[4], c[5]);
        glGetFloatv(GL_PROJECTION_MATRIX, fromGL[0]);
        glLoadIdentity();
        glOrtho(c[0], c[1], c[2], c[3], c[4], c[5]);
        glGetFloatv(GL_PROJECTION_MATRIX, fromGL[1]);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(frustum.Access()[i], fromGL[0][i], 1e-5f) << "frustum " << i;
            EXPECT_NEAR(ortho.Access()[i], fromGL[1][i], 1e-5f) << "ortho " << i;
        }
    }
}

TEST_F(GarnetCameraTest, TheZoomActsBeforeThePerspectiveAndOrthoIgnoresIt)
{
    CGarnetCamera camera;
    // Equal sides give an aspect of 1, so the near plane runs from -1 to 1 both ways.
    CameraFrame(camera, kSide, kSide);
    CMatrix zoom;
    zoom.SetScale(2.0f, 2.0f, 1.0f);
    camera.ApplyFrustum(zoom);
    // A point at (0.25, 0, -1) is zoomed to x = 0.5 and lands a quarter of the way across.
    float p[4] = {0.25f, 0.0f, -1.0f, 1.0f}, clip[4] = {};
    const float* m = context_->ProjectionMatrix().Access();
    // The point is multiplied as a row onto rows of four, which for OpenGL's column-major storage
    // is the usual matrix times column. With the zoom, clip x is 2 x 0.25 = 0.5 and w is 1, the
    // distance ahead, so the quotient is 0.5.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            clip[c] += p[r] * m[4 * r + c];
    EXPECT_NEAR(clip[0] / clip[3], 0.5f, 1e-5f);
    // ProjectionMatrix is the context's own record, so OpenGL's matrix is read as well to show
    // that the two agree.
    GLfloat glProjection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, glProjection);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(glProjection[i], m[i], 1e-6f);

    camera.SetProjectionType(kGarnetOrthographic);
    // The order is left, right, bottom, top, as the expected SetOrtho call below shows. Near and
    // far are still the 1 and 100 from CameraFrame.
    const int32_t ortho[4] = {-4, 4, -2, 2};
    camera.SetOrthoRect(ortho);
    camera.ApplyFrustum(zoom);
    const CMatrix zoomed = context_->ProjectionMatrix();
    camera.ApplyFrustum(CMatrix());
    EXPECT_EQ(context_->ProjectionMatrix(), zoomed);
    CMatrix expected;
    expected.SetOrtho(-4.0f, 4.0f, -2.0f, 2.0f, 1.0f, 100.0f);
    EXPECT_EQ(zoomed, expected);

    // A type neither orthographic nor perspective loads nothing.
    camera.SetProjectionType(eProjectionType(7));
    // An identity is loaded first as a marker: if ApplyFrustum loaded anything for the unknown
    // type, the comparison after it would fail.
    context_->LoadProjectionMatrix(CMatrix());
    camera.ApplyFrustum(zoom);
    EXPECT_EQ(context_->ProjectionMatrix(), CMatrix());
}

TEST_F(GarnetCameraTest, BeginRenderLoadsTheViewAndEndRenderPopsIt)
{
    CGarnetCamera camera;
    CameraFrame(camera, kSide, kSide);
    // The camera looks down its +z; the context's frame flip turns that into OpenGL's -z.
    camera.SetPosition(1.0f, 2.0f, -10.0f);
    camera.ApplyFrustum(CMatrix());
    // The depth is noted before BeginRender and compared relatively, so the test asks only for one
    // push here and one matching pop in EndRender.
    const uint32_t depth = context_->MatrixDepth();
    camera.BeginRender();
    EXPECT_EQ(context_->MatrixDepth(), depth + 1);
    CMatrix view;
    // The view is the inverse of the camera's placement, a move by the negated position, with the
    // frame flip multiplied in afterwards. The order matters, since the flip has to act on
    // coordinates already relative to the camera.
    view.SetTranslate(-1.0f, -2.0f, 10.0f);
    view.PreMult(context_->GetInvertFrameMatrix());
    EXPECT_EQ(context_->ModelViewMatrix(), view);
    GLfloat glModelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, glModelView);
    // Element 14 is the z translation. The world origin lies 10 in front of the camera, which is
    // +10 before the flip and -10 in OpenGL's eye space.
    EXPECT_EQ(glModelView[14], -10.0f);

    // A white square at the origin fills the middle of the frame.
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The corners run from (0, 1) to (2, 3) in the plane z = 0, centred on the camera's x and y of
    // (1, 2). At distance 10 the 90-degree view reaches 10 to each side, so the square spans only
    // a tenth of the frame's width; the centre pixel is white and (2, 2) near the corner keeps the
    // background.
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glVertex3f(2.0f, 1.0f, 0.0f);
    glVertex3f(2.0f, 3.0f, 0.0f);
    glVertex3f(0.0f, 3.0f, 0.0f);
    glEnd();
    EXPECT_EQ(Pixel(kSide / 2, kSide / 2), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(2, 2), (std::array<int, 4>{0, 0, 0, 255}));

    camera.EndRender();
    EXPECT_EQ(context_->MatrixDepth(), depth);
    EXPECT_EQ(context_->ModelViewMatrix(), CMatrix());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GarnetCameraTest, TheGroundClipHidesTheFarSideOfTheGroundFromTheCamera)
{
    // Points 0.15 apart across the ground plane, seen from below and from above.
    const struct {
        // In each case drawnY must survive and clippedY must vanish. The plane is not exactly at
        // the ground: seen from above, -0.05 is still drawn while -0.11 is cut, so the limit lies
        // between them, a little beyond the ground on the side away from the camera.
        float cameraY;
        float drawnY, clippedY;
    } cases[] = {{-5.0f, 0.05f, 0.2f}, {5.0f, -0.05f, -0.2f}, {5.0f, 2.0f, -0.11f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cameraY);
        // The style has to be set before BeginRender, after which the clip plane is expected to be
        // enabled.
        context_->GetRenderStyle().SetGroundClip(1);
        CGarnetCamera camera;
        CameraFrame(camera, kSide, kSide);
        camera.SetPosition(0.0f, c.cameraY, -10.0f);
        camera.ApplyFrustum(CMatrix());
        camera.BeginRender();
        EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
        glDisable(GL_LIGHTING);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        // Both points are 10 in front of the camera and no more than about 5 off its height, well
        // inside the 90-degree view. Only the ground plane can therefore remove one of them.
        const FeedbackCount drawn = Feedback([&] { context_->DrawPoint(CPosition(-1.0f, c.drawnY, 0.0f)); });
        const FeedbackCount clipped = Feedback([&] { context_->DrawPoint(CPosition(1.0f, c.clippedY, 0.0f)); });
        EXPECT_EQ(drawn.points, 1);
        EXPECT_EQ(clipped.points, 0);
        camera.EndRender();

        // Off, nothing is clipped.
        context_->GetRenderStyle().SetGroundClip(0);
        camera.BeginRender();
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
        // The same point that was cut above now comes through, which shows that the plane removed
        // it and not the frustum.
        EXPECT_EQ(Feedback([&] { context_->DrawPoint(CPosition(1.0f, c.clippedY, 0.0f)); }).points, 1);
        camera.EndRender();
    }
}

TEST_F(GarnetCameraTest, TheSymbolDrawsUnderItsTransformAndLeavesTheState)
{
    CGarnetCamera camera;
    const CPosition points[5] = {
        {0.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, -1.0f}, {1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, -1.0f}, {-1.0f, 1.0f, -1.0f}};
    const FeedbackCount count = Feedback([&] {
        camera.GarnetRender(points, CPosition(-0.5f, -0.5f, 1.0f), CPosition(0.5f, 0.5f, 1.5f), redC);
    });
    EXPECT_EQ(count.lines, 16);

    // Lighting on and a blue current colour are set up on purpose: the symbol draws in grey and
    // red, so the checks at the end can tell whether it put both back.
    glEnable(GL_LIGHTING);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    context_->SetColor(blue);
    // The move by 0.03 both ways slides the diagonal grey line along itself and takes the
    // rectangle's edge from x = 0.5 to 0.53, so the red pixel shows that the transform was
    // applied.
    camera.GetTransform().SetTranslate(0.03f, 0.03f, 0.0f);
    camera.GarnetRender(points, CPosition(-0.5f, -0.5f, 1.0f), CPosition(0.5f, 0.5f, 1.5f), redC);
    // The grey line from the apex to (1, 1) passes (0.78, 0.78) once moved; the red table's
    // rectangle edge lies at x = 0.53.
    const std::array<int, 4> grey = At(0.78f, 0.78f);
    // 0.7 x 255 is 178.5, so the tolerance accepts either 178 or 179, whichever way the driver
    // rounds.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(grey[size_t(i)], 0.7 * 255, 1.0);
    EXPECT_EQ(At(0.53f, 0.03f), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // Channel 2 is blue: the grey would leave about 0.7 here and the red 0, so 1 means that the
    // caller's colour is back.
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_EQ(context_->ModelViewMatrix(), CMatrix());
}

TEST(GarnetFrustum, TheRecordKeepsWhatItIsGivenAndStartsZeroed)
{
    const int32_t ortho[4] = {-1, 2, -3, 4};
    // An invented address serves as the context. It is only stored and compared; no call in this
    // test may follow it, ApplyFrustum on the copy included.
    auto* context = reinterpret_cast<CContextBase*>(uintptr_t(0x10));
    CFrustum f(context, kGarnetFrustumPerspective, 0.5f, 50.0f, ortho, 0.7f);
    EXPECT_EQ(f.GetProjection(), kGarnetFrustumPerspective);
    EXPECT_EQ(f.GetNearPlane(), 0.5f);
    EXPECT_EQ(f.GetFarPlane(), 50.0f);
    EXPECT_EQ(f.GetViewAngle(), 0.7f);
    EXPECT_EQ(f.GetContext(), context);
    // The matrix starts with all sixteen elements zero, not as an identity, so it is no usable
    // transform until something fills it.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f.GetMatrix().Access()[i], 0.0f);
    // The nines make sure that the zeros really come from GetFrustumRect, and the OR of the four
    // is zero only if each of them is.
    int32_t rect[4] = {9, 9, 9, 9}, got[4];
    f.GetFrustumRect(rect);
    EXPECT_EQ(rect[0] | rect[1] | rect[2] | rect[3], 0);

    const int32_t other[4] = {5, 6, 7, 8};
    // SetOrtho replaces the rectangle and leaves the projection as perspective, whereas
    // SetProjection below changes both together.
    f.SetOrtho(other);
    EXPECT_EQ(f.GetProjection(), kGarnetFrustumPerspective);
    f.GetOrtho(got);
    EXPECT_EQ(got[3], 8);
    f.SetProjection(kGarnetFrustumOrthographic, ortho);
    EXPECT_EQ(f.GetProjection(), kGarnetFrustumOrthographic);
    f.GetOrtho(got);
    EXPECT_EQ(got[0], -1);
    f.SetPlanes(2.0f, 3.0f);
    EXPECT_EQ(f.GetNearPlane(), 2.0f);
    EXPECT_EQ(f.GetFarPlane(), 3.0f);
    CFrustum copy = f;
    copy.ApplyFrustum();
    EXPECT_EQ(copy.GetProjection(), kGarnetFrustumOrthographic);
}
