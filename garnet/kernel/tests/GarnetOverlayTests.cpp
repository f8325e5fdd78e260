// The context's overlays (selection boxes, camera pyramids, bitmaps in window pixels), drawn into
// the offscreen context: what OpenGL was sent is read back in feedback mode, what it drew as
// pixels.

#include <GL/gl.h>

#include "garnet/kernel/tests/GarnetOffscreen.h"

// Gives these tests a suite name of their own. Each test starts from a fresh context without
// shader files, in which one scene unit spans 16 pixels.
class GarnetOverlayTest : public GarnetOffscreenTest {};

TEST_F(GarnetOverlayTest, SelectionBoxDrawsItsEdgesAndOptionallyFourteenHandles)
{
    // The box lies well inside the view volume; feedback counts what is left after clipping, so
    // nothing is lost from the totals.
    const float min[3] = {-1.0f, -1.0f, -1.0f}, max[3] = {1.0f, 1.0f, 1.0f};
    // The 14 handles are the 8 corners and the 6 face centres.
    const struct {
        unsigned char handles;
        int points;
    } cases[] = {{1, 14}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.handles));
        const FeedbackCount count = Feedback([&] { context_->DrawSelectionBox(min, max, c.handles); });
        EXPECT_EQ(count.points, c.points);
        EXPECT_EQ(count.lines, 12);
    }
}

TEST_F(GarnetOverlayTest, SelectionBoxLeavesTheCallersColourDepthFunctionAndPointSize)
{
    // The colour, depth function, point size and clip plane all differ from OpenGL's defaults, so
    // resetting them to defaults instead of restoring them would fail too.
    const float colour[4] = {0.2f, 0.3f, 0.4f, 1.0f};
    context_->SetColor(colour);
    glDepthFunc(GL_LEQUAL);
    glPointSize(7.0f);
    glEnable(GL_CLIP_PLANE0);
    const float min[3] = {-1.0f, -1.0f, -1.0f}, max[3] = {1.0f, 1.0f, 1.0f};
    context_->DrawSelectionBox(min, max, 1);
    GLfloat after[4] = {}, pointSize = 0.0f;
    GLint depthFunc = 0;
    glGetFloatv(GL_CURRENT_COLOR, after);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(after[i], colour[i]);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(pointSize, 7.0f);
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
    // OpenGL holds an error until it is read, so this also catches one raised earlier in the test.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GarnetOverlayTest, HandlesShowThroughNearerGeometryAndBelowTheGroundEdgesDoNot)
{
    // With lighting off, the colour given reaches the pixels unchanged.
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // A green wall in front of the box covers the whole frame.
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    // The view looks down -z, so z = 5 is nearer than the box, whose front is at z = 1.
    glBegin(GL_QUADS);
    glVertex3f(-2.0f, -2.0f, 5.0f);
    glVertex3f(2.0f, -2.0f, 5.0f);
    glVertex3f(2.0f, 2.0f, 5.0f);
    glVertex3f(-2.0f, 2.0f, 5.0f);
    glEnd();
    // The ground clip keeps only y >= 0.5: the lower corners lie below it.
    const double ground[4] = {0.0, 1.0, 0.0, -0.5};
    // The plane is set only after the wall is drawn, so the wall stays whole. A handle missing
    // below the ground would then read green, not the black of an empty frame.
    context_->SetClipPlane(ground, 0);
    context_->EnableClipPlane(1, 0);
    const float min[3] = {-1.0f, -1.0f, -1.0f}, max[3] = {1.0f, 1.0f, 1.0f};
    context_->DrawSelectionBox(min, max, 1);
    const std::array<int, 4> black{0, 0, 0, 255}, green{0, 255, 0, 255};
    EXPECT_EQ(At(1.0f, 1.0f), black);   // an upper corner
    EXPECT_EQ(At(-1.0f, -1.0f), black); // a lower corner, under the ground
    EXPECT_EQ(At(1.0f, 0.0f), black);   // a face centre
    // y = 0.6 is above the ground clip, so only the depth test can hide the edge here.
    EXPECT_EQ(At(1.0f, 0.6f), green);   // an edge, hidden behind the wall
}

TEST_F(GarnetOverlayTest, CameraTableDrawsTheRectangleAndFourLinesToTheApexInTheCurrentColour)
{
    const FeedbackCount count = Feedback(
        [&] { context_->DrawCameraTable(CPosition(-1.0f, -1.0f, 1.0f), CPosition(1.0f, 1.0f, -1.0f)); });
    // Four sides and four lines to the apex.
    EXPECT_EQ(count.lines, 8);
    EXPECT_EQ(count.points, 0);

    context_->Clear();
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    // 1.03 maps to (1.03 + 2) * 16 = 48.48, close to the centre of pixel column 48. At 1.0 the
    // line would run along the border between two columns, and either might be filled.
    context_->DrawCameraTable(CPosition(-1.03f, -1.03f, 1.0f), CPosition(1.03f, 1.03f, -1.0f));
    const std::array<int, 4> yellow{255, 255, 0, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(At(1.03f, 0.0f), yellow); // the rectangle's right side
    EXPECT_EQ(At(0.53f, 0.53f), yellow); // on the diagonal to the apex
    // This point is inside the rectangle but off its diagonals, so it shows that the shape is not
    // filled.
    EXPECT_EQ(At(0.5f, -0.1f), black);
}

TEST_F(GarnetOverlayTest, PointAndLineDrawOnePrimitiveEach)
{
    const FeedbackCount count = Feedback([&] {
        context_->DrawPoint(CPosition(0.0f, 0.0f, 0.0f));
        context_->DrawLine(CPosition(-1.0f, 0.0f, 0.0f), CPosition(1.0f, 0.0f, 0.0f));
        const CPosition many[3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
        context_->DrawPoints(many, 3);
        context_->DrawPoints(nullptr, 3);
    });
    // One single point plus three from the array; the null array adds none despite its count of 3.
    EXPECT_EQ(count.points, 4);
    EXPECT_EQ(count.lines, 1);
}

TEST_F(GarnetOverlayTest, ANullBitmapDrawsNothingAndKeepsTheRasterPosition)
{
    // This puts the raster position at window 40, 24, away from the bitmap's 3, 4, so a move would
    // show.
    glRasterPos2d(0.5, -0.5);
    GLfloat before[4] = {}, after[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    context_->DrawBitmap(3, 4, 2, 2, nullptr);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], before[i]);
}

TEST_F(GarnetOverlayTest, WindowOrthoDrawsBitmapsDownFromTheTopLeftAndReleaseRestoresTheFrame)
{
    glEnable(GL_DEPTH_TEST);
    // The shift makes the model-view matrix differ from the identity, so a release that merely
    // reset it would fail.
    context_->Translate(0.5f, 0.0f, 0.0f);
    const CMatrix projection = context_->ProjectionMatrix(), modelView = context_->ModelViewMatrix();
    GLfloat glProjection[16] = {};
    // OpenGL's own matrix is read besides the context's copy, as both have to come back.
    glGetFloatv(GL_PROJECTION_MATRIX, glProjection);

    context_->SetupWndOrtho(kSide, kSide);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Two rows of two BGRA pixels: the first row red, the second blue.
    const uint8_t pixels[16] = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    context_->DrawBitmap(0, 0, 2, 2, pixels);
    // Window y counts from the bottom, so the bitmap's first row is at 63 and its second at 62.
    // Row 61 keeps the clear colour, which shows that the bitmap ends after two rows.
    EXPECT_EQ(Pixel(0, kSide - 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(1, kSide - 2), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(0, kSide - 3), (std::array<int, 4>{0, 0, 0, 255}));

    context_->ReleaseWndOrtho();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLfloat zoom[2] = {};
    // This query returns one value, so only zoom[0] is filled. A zoom left behind would change how
    // later pixel drawing is scaled or turned.
    glGetFloatv(GL_ZOOM_Y, zoom);
    EXPECT_EQ(zoom[0], 1.0f);
    EXPECT_EQ(context_->ProjectionMatrix(), projection);
    EXPECT_EQ(context_->ModelViewMatrix(), modelView);
    GLfloat glAfter[16] = {}, glModelView[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, glAfter);
    glGetFloatv(GL_MODELVIEW_MATRIX, glModelView);
    for (int i = 0; i < 16; ++i) {
        // The comparison is exact, so the matrices must come back bit for bit.
        EXPECT_EQ(glAfter[i], glProjection[i]);
        EXPECT_EQ(glModelView[i], modelView.Access()[i]);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
