// The tree generator: a trunk that branches recursively along curves bent by gravity, five roots
// under a flared base, and leaves on twigs at every branch end, all in the tree's unit space
// (the trunk rises from (0, -1, 0)). The framework's global random generator is seeded with
// the tree's seed for the generation and given back its state on every way out, so the same
// parameters give the same tree and the rest of the program sees the same random sequence.

#include <cmath>
#include <new>

#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/TreeDataTable.h"
#include "quarn/tree/3dLeaf.h"
#include "quarn/tree/3dTinyBlob.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

constexpr double kGenPi = 3.141592653589793;

// Restores the global random state when the generation ends, however it ends.
class CRandomStateKeeper {
public:
    CRandomStateKeeper() : saved_(CRandom::gs) {}
    ~CRandomStateKeeper() { CRandom::gs = saved_; }
    // Not copyable, since a second keeper would put the saved state back a second time, at the end
    // of its own life.
    CRandomStateKeeper(const CRandomStateKeeper&) = delete;
    CRandomStateKeeper& operator=(const CRandomStateKeeper&) = delete;

private:
    CRndSeed saved_;
};

double Uniform()
{
    // The low 23 bits become the fraction of a float whose exponent bits are those of 1.0, giving
    // a value from 1 up to but not including 2; taking 1 away leaves 0 to just under 1. For w =
    // 0x400000 the float is 1.5 and the answer 0.5.
    const uint32_t w = CRandom::uint32_(CRandom::gs);
    union {
        uint32_t i;
        float f;
    } bits{(w & 0x7FFFFFu) | 0x3F800000u};
    return double(bits.f - 1.0f);
}

// Draws from the same generator as Uniform. The number and order of draws decide the tree a seed
// gives, so adding, dropping or swapping a draw changes its shape.
double Reals() { return double(CRandom::reals_(CRandom::gs)); }

C3dVector Add(const C3dVector& a, const C3dVector& b) { return C3dVector(a.x + b.x, a.y + b.y, a.z + b.z); }
C3dVector Sub(const C3dVector& a, const C3dVector& b) { return C3dVector(a.x - b.x, a.y - b.y, a.z - b.z); }
C3dVector Scaled(const C3dVector& a, double s) { return C3dVector(a.x * s, a.y * s, a.z * s); }
double Length(const C3dVector& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
C3dVector Unit(const C3dVector& a)
{
    const double l = Length(a);
    // A vector of length 0 comes back unchanged instead of being divided by 0.
    return l > 0.0 ? Scaled(a, 1.0 / l) : a;
}

// The rotation that turns +y into d (the identity for d straight up or down).
C34Matrix TurnUpInto(const C3dVector& d)
{
    C34Matrix m;
    BuildFrameFromDirection(d, m, false);
    return m;
}

C34Matrix UniformScale(double s)
{
    // Relies on a new C34Matrix being the identity, as Translation does: only the entries that
    // differ are set.
    C34Matrix m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

C34Matrix Translation(const C3dVector& t)
{
    C34Matrix m;
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    return m;
}

// a, then b (row vectors: a applied first).
C34Matrix Then(const C34Matrix& a, const C34Matrix& b)
{
    C34Matrix m;
    m.SetProduct(a, b);
    return m;
}

C3dVector ThroughMatrix(const C34Matrix& m, const C3dVector& v)
{
    C3dVector out;
    // For directions. The matrices passed in hold only turns and scales, while CurveThrough moves
    // points and so needs the translation row as well.
    m.TransformVector(v, out);
    return out;
}

void CurveThrough(STreeCurve& curve, const C34Matrix& m)
{
    for (C3dVector& p : curve.p) {
        // The result goes into a separate vector, so the transform does not write over coordinates
        // it still has to read.
        C3dVector q;
        m.TransformPoint(p, q);
        p = q;
    }
}

// The curve of a branch along d, of about unit length, bent by gravity (the trunk by half its
// angle from the vertical).
STreeCurve BranchCurve(const C3dVector& d, bool trunk, double g)
{
    if (g == 0.0)
        g = 0.001;
    const C3dVector u = Unit(d);
    double dot = u.y;
    // Rounding can push the dot product slightly past 1 or -1, where acos gives no number.
    dot = dot > 1.0 ? 1.0 : dot < -1.0 ? -1.0 : dot;
    double e = std::acos(dot);
    if (e > kGenPi)
        e = 2.0 * kGenPi - e;
    double r;
    if (trunk) {
        r = e / 2.0;
    } else {
        // l is the angle from the vertical at which a branch is not bent; others get half their
        // distance from it, limited so that a vertical branch stays straight. At gravity 0.5, l is
        // 0.785: a level branch (e = 1.571) gets r = -0.393, and one at e = 0.2 gets 0.06, the
        // limit, instead of 0.293.
        const double l = kGenPi / 2.0 * (1.0 - g), h = (l - e) / 2.0;
        if (e >= l)
            r = h > 0.3 * (e - kGenPi) ? h : 0.3 * (e - kGenPi);
        else
            r = h < 0.3 * e ? h : 0.3 * e;
    }
    C34Matrix R;
    R.RotateX(r);
    STreeCurve c;
    c.p[0] = C3dVector(0, 0, 0);
    c.p[1] = C3dVector(0, 0.3333, 0);
    c.p[2] = C3dVector(0, 0.6666, 0);
    c.p[3] = C3dVector(0, 1, 0);
    const auto bend = [&R](const C3dVector& pivot, const C3dVector& p) {
        return Add(pivot, ThroughMatrix(R, Sub(p, pivot)));
    };
    // Outer points turn first, while the inner points they turn about are still in place. The
    // turns add up along the curve: with r = 0.1 its three legs lean by 0.1, 0.2 and 0.3. Another
    // order would bend the curve differently.
    c.p[3] = bend(c.p[2], c.p[3]);
    c.p[3] = bend(c.p[1], c.p[3]);
    c.p[2] = bend(c.p[1], c.p[2]);
    c.p[3] = bend(c.p[0], c.p[3]);
    c.p[2] = bend(c.p[0], c.p[2]);
    c.p[1] = bend(c.p[0], c.p[1]);
    // The three legs plus the chord come to about twice the curve's length, hence the 2 in the
    // scale. A straight curve has legs adding up to 1 and a chord of 1, so its scale is 1.
    const double estimate = Length(Sub(c.p[1], c.p[0])) + Length(Sub(c.p[2], c.p[1])) + Length(Sub(c.p[3], c.p[2])) +
                            Length(Sub(c.p[3], c.p[0]));
    const double s = estimate > 0.0 ? 2.0 / estimate : 1.0;
    for (C3dVector& p : c.p)
        p = Scaled(p, s);
    return c;
}

// One generation's work on a tree and its new data.
class CTreeGrowth {
public:
    // p_ refers to the parameters inside the new data, not to those the caller gave, so changes
    // Generate makes to them before the growth are seen here.
    CTreeGrowth(C3dTree& tree, C3dTreeData& data) : tree_(tree), data_(data), p_(data.parms) {}

    bool Cancelled()
    {
        // Cancelling is not an error: the loops stop early, the functions answer as if done, and
        // Generate still stores what has grown before it answers kStatusCancelled.
        tree_.PollCancel();
        return tree_.IsCancelled();
    }

    C3dTinyBlob* AddSegment(C3dTinyBlob* parent, const C3dVector& a, const C3dVector& b, double w)
    {
        const C3dVector d = Sub(b, a);
        const double len = Length(d);
        C34Matrix scale;
        scale.m[0][0] = w;
        scale.m[1][1] = 1.1 * len;
        scale.m[2][2] = w;
        // Scaled first, then turned, then moved to the middle. The factor 1.1 makes neighbouring
        // pieces overlap: from (0, 0, 0) to (0, 2, 0) the length becomes 2.2 about (0, 1, 0), so
        // the ends lie at y = -0.1 and 2.1. The skeleton line keeps the exact ends.
        const C34Matrix m = Then(Then(scale, TurnUpInto(d)), Translation(Scaled(Add(a, b), 0.5)));
        if (!data_.AddSkeletonLine(a, b))
            return nullptr;
        auto* blob = new (std::nothrow) C3dTinyBlob(m);
        if (!blob)
            return nullptr;
        SOptimizerTinyObject entry;
        entry.object = blob;
        entry.box = blob->Bounds();
        InflateBox(entry.box, 0.01);
        try {
            tree_.segmentTable.push_back(entry);
        } catch (...) {
            // Until the push succeeds nothing else holds the blob. Afterwards the table does, so
            // the failed links below return without deleting it.
            delete blob;
            return nullptr;
        }
        // The running count matches the blob's later place in the data's elements, because
        // segments are moved there in order and ahead of the leaves, including those made while
        // leaves are placed.
        blob->elementIndex = data_.segmentCount;
        blob->material = tree_.Material();
        // Each segment is linked to itself and both ways with its parent. A null parent is allowed
        // and simply gives no second link.
        if (!blob->LinkOnce(blob) || (parent && (!blob->LinkOnce(parent) || !parent->LinkOnce(blob))))
            return nullptr;
        ++data_.segmentCount;
        ++data_.elementCounter;
        if (!data_.firstSegment)
            data_.firstSegment = blob;
        return blob;
    }

    int32_t AddLeaf(const C3dVector& v, const C3dVector& point)
    {
        // The length of v sets the leaf's size and its direction the way the leaf points.
        const C34Matrix m = Then(Then(UniformScale(1.1 * Length(v)), TurnUpInto(v)), Translation(point));
        auto* leaf = new (std::nothrow) C3dLeaf(m, data_.LeafShape(), 0);
        if (!leaf)
            return kErrOutOfMemory;
        // The :: is needed, since inside the class the plain name finds this method and not the
        // free function that fills the tree's leaf table.
        if (!::AddLeaf(tree_, leaf)) {
            delete leaf;
            return kErrOutOfMemory;
        }
        ++data_.leafCount;
        ++data_.elementCounter;
        return kNoErr;
    }

    int32_t GrowBranch(int32_t level, int32_t m, C3dTinyBlob* parent, const C3dVector& start,
                       const C3dVector& direction, double w0, double s0);
    int32_t GrowRoots(const C3dVector& base, double w);
    bool PlaceLeaves();

private:
    C3dTree& tree_;
    C3dTreeData& data_;
    C3dTreeParms& p_;
    double spiral_ = 0.0;  // the spiral formation's azimuth, running on from twig to twig
};

// Lays segments along a bent curve and calls itself at the branch points. The length of direction
// is the branch's length, m its number of branch points, w0 its starting width and s0 goes to the
// distribution of the points. Answers -1 when memory runs out, 0 when too deep or cancelled,
// otherwise 1; callers treat only a negative answer as failure.
int32_t CTreeGrowth::GrowBranch(int32_t level, int32_t m, C3dTinyBlob* parent, const C3dVector& start,
                                const C3dVector& direction, double w0, double s0)
{
    // tag serves here as the deepest level allowed.
    if (level > p_.tag || Cancelled())
        return 0;
    const double len = Length(direction);
    const double f = 3.0 * p_.branchendwidth;
    // A step is about as long as the branch is wide, within a limit set by the length. The default
    // trunk has length 2 and width 0.12: 16 steps are wanted, the limit is 12, so 12 are taken.
    int64_t steps = w0 > 0.0 ? int64_t(len / w0) : 1;
    const int64_t limit = int64_t(len * 4.0 + 4.0);
    if (steps > limit)
        steps = limit;
    if (steps < 1)
        steps = 1;
    double step = 1.0 / double(steps);
    // Keeps the ratio of step to width, so that steps can shrink as the branch thins: the trunk
    // above has k = 0.694, and a width of 0.06 gives a step of 0.042.
    const double k = w0 > 0.0 ? step / w0 : step;
    // The curve starts at the origin with about unit length; this turns it, stretches it to the
    // branch's length and moves it to start.
    const C34Matrix frame = Then(Then(TurnUpInto(direction), UniformScale(len)), Translation(start));
    STreeCurve curve = BranchCurve(direction, level == 1, p_.gravity);
    CurveThrough(curve, frame);
    C3dVector P = curve.At(0.0);
    BranchPointDistribution points{p_.segmentDistribution, s0, p_.branchV4.y, m + 1};
    double K = points.Position(0);
    // A branch without branch points adds no segment and no twig.
    if (m == 0)
        return 1;
    const bool trunk = level == 1;
    double lastT = 0.0;
    int32_t i = 0;
    for (double t = step; t <= 1.0 && !Cancelled(); t += step) {
        const C3dVector prev = P;
        P = curve.At(t);
        const C34Matrix L = TurnUpInto(Sub(P, prev));
        // Falls evenly from w0 at the start to f at the end: with w0 = 0.12 and f = 0.006, the
        // middle is 0.063 wide.
        const double w = (1.0 - t) * (w0 - f) + f;
        // Two equal points give no direction to build a segment on. lastT remembers where the last
        // real segment ended, for the twig below.
        if (P.x != prev.x || P.y != prev.y || P.z != prev.z) {
            parent = AddSegment(parent, prev, P, w);
            if (!parent)
                return -1;
            lastT = t;
        }
        bool grew = false;
        double keptTurn = 0.0, keptAzimuth = 0.0;
        if (m >= 1) {
            // One step can pass several branch points; all of them grow from the current point, as
            // long as they lie below the upper end of the distribution.
            while (i < m && K < t && K < p_.branchV4.y && !Cancelled()) {
                int32_t n;
                if (trunk) {
                    // On the trunk, lower branch points get more branches. With a minimum of 1, a
                    // maximum of 3 and m = 5, the counts for i = 0 to 4 are 3, 3, 3, 2 and 1.
                    n = p_.MinBranchesPerSegment + m - i - 1;
                    n = n < p_.MaxBranchesPerSegment ? n : p_.MaxBranchesPerSegment;
                } else {
                    n = p_.MinBranchesPerSegment;
                    if (level >= 4 && n > 2)
                        n = 2;
                }
                double phi0;
                if (trunk && n == 1)
                    phi0 = 0.5 * Reals() * p_.randomness - kGenPi / 2.0 * (i % 2);
                else if (trunk)
                    phi0 = Reals() * 2.0 * kGenPi;
                else
                    phi0 = 0.5 * Reals() * p_.randomness - i * p_.rotation;
                for (int32_t j = 0; j < n && !Cancelled(); ++j) {
                    // The branches of one point share the full circle evenly, each shifted by a
                    // random part of its share.
                    const double a = 2.0 * kGenPi / n;
                    const double jitter = 0.5 * Reals() * p_.randomness * a;
                    double phi = j * a + jitter + phi0;
                    // The jitter drawn above is not used in this case, but its draw has still
                    // moved the random sequence on.
                    if (trunk && n == 1)
                        phi = kGenPi / 2.0 * i + 0.5 * Reals() * p_.randomness + phi0;
                    double pw = 0.0, cw = 0.0, turn = 0.0, alpha = 0.0;
                    // The two calls fill their last two arguments: cw is the child's starting
                    // width, alpha its angle away from this branch, and turn the angle by which
                    // this branch may be bent in return.
                    p_.SplitWidth(w, pw, cw);
                    p_.SplitAngle(cw, pw, turn, alpha);
                    C34Matrix turnChild;
                    turnChild.RotateZ(-alpha);
                    turnChild.RotateY(phi);
                    // The child's direction is built around +y, leaning by alpha at azimuth phi,
                    // and L then carries it into the direction of the current segment.
                    const C3dVector childDirection = ThroughMatrix(Then(turnChild, L), C3dVector(0, 1, 0));
                    // A fraction of this branch's length. Children of next to no length are
                    // skipped, and no bend is made on their account alone.
                    const double z = p_.ChildLength(K, alpha);
                    if (z > 0.0001) {
                        const C3dVector childVector = Scaled(childDirection, z * len);
                        int32_t childPoints = 0;
                        // Counts the branch points in the last stretch of length z and gives the
                        // child as many. With points at 0.2, 0.4, 0.6 and 0.8 and z = 0.5, the
                        // search stops at 0.4 and the child gets 2. The count is at most m - 1, so
                        // it shrinks with depth and the recursion ends.
                        for (int32_t q = m - 1; q >= 0; --q)
                            if (1.0 - points.Position(q) > z) {
                                childPoints = m - q - 1;
                                break;
                            }
                        // The value is not used, but the draw counts: without it, the draws that
                        // follow would shift and a seed would give another tree.
                        Reals();
                        const C3dVector childStart = curve.At(t);
                        const int32_t r = GrowBranch(level + 1, childPoints, parent, childStart, childVector, cw,
                                                     1.0 / (childPoints + 1));
                        if (r < 0)
                            return -1;
                        grew = true;
                        // level is this call's own copy, so the change reaches only the siblings
                        // still to come on this branch: at level 2 the first child grows at level
                        // 3 and the next at 4. trunk was settled before the loop and is not
                        // affected.
                        if (n >= 2 && !trunk)
                            ++level;
                    }
                    // Only a point with a single branch bends this one. When several points fall
                    // into one step, the smallest turn other than 0 is kept with its azimuth.
                    if (n < 2 && turn != 0.0 && (keptTurn == 0.0 || turn < keptTurn)) {
                        keptTurn = turn;
                        keptAzimuth = phi;
                    }
                }
                ++i;
                K = points.Position(i);
            }
        }
        if (grew) {
            if (keptTurn != 0.0 || keptAzimuth != 0.0) {
                // Works in the frame of the current segment, leaning the opposite way from the
                // child. The bend is made about the curve's point at t, which stays put, so the
                // next segment still joins the last one.
                C34Matrix bend = L.Inverse();
                bend.RotateZ(keptTurn);
                bend.RotateY(keptAzimuth);
                bend *= L;
                STreeCurve::TransformAboutParameter(curve, bend, t);
            }
            step = k * w;
            // A step of 0, or one that is not a number, would keep t from advancing and the loop
            // from ending.
            if (!(step > 0.0))
                step = 1.0 / double(steps);
        }
        // Once its last branch point has grown, the branch stops short of the curve's end.
        if (i == m)
            break;
    }
    C3dTwigPosition twig;
    twig.point = curve.At(lastT);
    // The direction is the chord over the last half of the parameter range. When lastT is below
    // 0.5 the earlier point lies before the start, on the extrapolated curve.
    twig.direction = Unit(Sub(twig.point, curve.At(lastT - 0.5)));
    // The table is moved into the data's elements in the same order before leaves are placed, so
    // the index then fits elements too.
    twig.segmentIndex = int32_t(tree_.segmentTable.size()) - 1;
    if (twig.segmentIndex < 0)
        return 1;
    try {
        data_.twigs.push_back(twig);
    } catch (...) {
        return -1;
    }
    data_.twigCount = int32_t(data_.twigs.size());
    return 1;
}

int32_t CTreeGrowth::GrowRoots(const C3dVector& base, double w)
{
    // Limits how far the roots spread: the default w of 0.144 gives 0.09, and from w = 0.16 upward
    // the value stays at 0.1.
    const double q = w / 1.6 < 0.1 ? w / 1.6 : 0.1;
    const C3dVector end = Sub(base, C3dVector(0, 0.3, 0));
    // This is null when the growth was cancelled before the first segment; the base then starts
    // without a parent.
    auto* first = dynamic_cast<C3dTinyBlob*>(data_.firstSegment);
    // Three thick pieces start at different heights and end at the same point under the base,
    // forming the flare. They are linked in a chain so that the roots can join it.
    C3dTinyBlob* b1 = AddSegment(first, Add(base, C3dVector(0, 0.3, 0)), end, w / 1.4);
    C3dTinyBlob* b2 = b1 ? AddSegment(b1, Add(base, C3dVector(0, 0.15, 0)), end, w / 1.4) : nullptr;
    C3dTinyBlob* b3 = b2 ? AddSegment(b2, Add(base, C3dVector(0, 0.25, 0)), end, w / 1.3) : nullptr;
    if (!b3)
        return -1;
    STreeCurve root;
    // In units later scaled by 0.3: with q = 0.09, a root ends about 0.42 to the side of the base
    // and 0.66 below it.
    STreeCurve::FromPoints(C3dVector(0, 0, 0), C3dVector(-3.5 * q, -2.6, 0), C3dVector(-7 * q, -1.2, 0),
                           C3dVector(-15.5 * q, -2.2, 0), root);
    for (int32_t r = 0; r < 5; ++r) {
        // Roots stand about 72 degrees apart. The random part, at most 0.25 either way, is
        // multiplied by r too, so root 0 keeps its place and later ones can stray further: a draw
        // of 0.75 puts root 2 at 2.763 instead of 2.513.
        const double phi = ((Uniform() - 0.5) * 0.5 + 2.0 * kGenPi / 5.0) * r;
        C34Matrix turn;
        turn.RotateY(phi);
        STreeCurve c = root;
        CurveThrough(c, Then(Then(turn, UniformScale(0.3)), Translation(base)));
        C3dVector prev = c.At(0.0);
        C3dTinyBlob* parent = b2;
        for (int32_t s = 1; s <= 5; ++s) {
            const double t = 0.2 * s;
            const C3dVector next = c.At(t);
            // Thins from 0.7 w on the first piece to 0.38 w on the last.
            const double width = (1.2 - t) * 0.4 * w + 0.3 * w;
            C3dTinyBlob* seg = AddSegment(parent, prev, next, width < w ? width : w);
            if (!seg)
                return -1;
            // This affects only the links: the first piece joins b2, the second b3 and later ones
            // the piece before. The positions run on along the curve regardless.
            parent = s == 1 ? b3 : seg;
            prev = next;
        }
    }
    return 1;
}

// Answers false only when memory runs out; a cancelled run answers true. The twigs' segments must
// already be in the data's elements, while new segments and leaves go into the tree's two working
// tables.
bool CTreeGrowth::PlaceLeaves()
{
    const double s = 2.0 * p_.leafSize, tw = 1.5 * p_.branchendwidth;
    const int32_t N = p_.leafCount;
    spiral_ = 0.0;
    if (N <= 0)
        return true;
    const double pi = kGenPi;
    for (const C3dTwigPosition& twig : data_.twigs) {
        if (Cancelled())
            return true;
        if (twig.segmentIndex < 0 || size_t(twig.segmentIndex) >= data_.elements.size())
            continue;
        auto* twigSegment = dynamic_cast<C3dTinyBlob*>(data_.elements[size_t(twig.segmentIndex)].object);
        // Uses a fixed gravity of 0.9 and not the tree's own. Only formations 3 to 5 go on to use
        // this curve.
        STreeCurve curve = BranchCurve(twig.direction, false, 0.9);
        // A formation outside 3 to 7 places no leaves.
        const int32_t formation = p_.LeafFormation;
        // The leaf of a matrix built from the identity, then the step frame: at point + v tw,
        // with vector v s.
        const auto leafAt = [&](const C34Matrix& m, const C3dVector& at) {
            const C3dVector v = ThroughMatrix(m, C3dVector(0, 1, 0));
            return AddLeaf(Scaled(v, s), Add(at, Scaled(v, tw))) == kNoErr;
        };
        C3dTinyBlob* lastSegment = twigSegment;
        const auto segment = [&](const C3dVector& a, const C3dVector& b) {
            // Each new piece hangs on the one before, so the stem forms one chain starting at the
            // twig's segment.
            lastSegment = AddSegment(lastSegment, a, b, tw);
            return lastSegment != nullptr;
        };
        if (formation >= 3 && formation <= 5) {
            // The stem is ten leaf sizes long and is walked in tenths of t, about one leaf size a
            // step. With more than 21 leaves the walk goes past t = 1 onto the extrapolated curve.
            CurveThrough(curve, Then(Then(TurnUpInto(twig.direction), UniformScale(10.0 * p_.leafSize)),
                                     Translation(twig.point)));
            const auto at = [&curve](double t) { return curve.At(t); };
            const auto stepFrame = [&](int32_t j) { return TurnUpInto(Sub(at((j + 1) / 10.0), at(j / 10.0))); };
            const auto tilted = [&](int32_t j, int32_t n, bool left, const C34Matrix& frame) {
                double G, sigma;
                // n = 0 has its own case because the other one divides by n. Without randomness,
                // leaves at j = 0 tilt by 96 degrees at half size, and those at j = n by 36
                // degrees at full size.
                if (n == 0) {
                    G = 0.25 * Reals() * pi / 2.0 * p_.randomness + pi / 3.0;
                    sigma = 0.25 * Reals() * p_.randomness + 1.0;
                } else {
                    G = 0.25 * Reals() * pi / 2.0 * p_.randomness + pi / 3.0 * (n - j) / n;
                    sigma = 0.25 * Reals() * p_.randomness + 0.5 * j / n + 0.5;
                }
                C34Matrix m;
                m.RotateZ(left ? -(pi / 5.0 + G) : pi / 5.0 + G);
                m.RotateY(left ? pi / 6.0 : -pi / 6.0);
                m = Then(Then(m, UniformScale(sigma)), frame);
                return m;
            };
            const auto tip = [&](int32_t n) {
                // With n = 0 the earlier point is at t = -0.1, on the extrapolated curve, so there
                // is still a direction.
                const C3dVector d2 = Unit(Sub(at(n / 10.0), at((n - 1) / 10.0)));
                return AddLeaf(Scaled(d2, s), Add(at(n / 10.0), Scaled(d2, tw))) == kNoErr;
            };
            const auto spiralLeaf = [&](const C34Matrix& frame, const C3dVector& point) {
                C34Matrix m;
                m.RotateX(pi / 3.0 + 0.25 * pi * p_.randomness * Uniform());
                m.RotateY(spiral_);
                // Turns on by about 145.7 degrees for each leaf, so successive leaves do not stand
                // above one another.
                spiral_ += pi / 1.5 + pi / 7.0;
                return leafAt(Then(m, frame), point);
            };
            if (formation == 3) {
                // n is the index of the last pair. Four leaves give n = 1, two pairs with one stem
                // piece between them; five give the same pairs and one more leaf at the end of an
                // added piece.
                int32_t n = N / 2;
                if (N > 1)
                    --n;
                for (int32_t j = 0; j <= n; ++j) {
                    const C34Matrix A = stepFrame(j);
                    const C3dVector prev = at(j / 10.0);
                    // The left leaf comes first, and || keeps that order, so the random draws fall
                    // in a fixed sequence.
                    if (!leafAt(tilted(j, n, true, A), prev) || !leafAt(tilted(j, n, false, A), prev))
                        return false;
                    if (j < n && !segment(prev, at((j + 1) / 10.0)))
                        return false;
                }
                if (N % 2 == 1) {
                    const C3dVector a = at(n / 10.0), b = at((n + 1) / 10.0);
                    if (!segment(a, b))
                        return false;
                    const C3dVector d = Unit(Sub(b, a));
                    if (AddLeaf(Scaled(d, s), Add(b, Scaled(d, tw))) != kNoErr)
                        return false;
                }
            } else {
                const int32_t n = N / 2;
                if (!tip(n))
                    return false;
                for (int32_t j = 0; j < n; ++j) {
                    const C34Matrix A = stepFrame(j);
                    const C3dVector prev = at(j / 10.0);
                    if (!segment(prev, at((j + 1) / 10.0)))
                        return false;
                    // Keeps the total right with the tip leaf counted: for N = 4 there is 1 at the
                    // tip, 1 on the first step and 2 on the second; for N = 5 the first step has
                    // both.
                    const bool skipFirst = j == 0 && N % 2 == 0;
                    if (formation == 4) {
                        if (!skipFirst && !leafAt(tilted(j, n, true, A), prev))
                            return false;
                        if (!leafAt(tilted(j, n, false, A), at(j / 10.0 + 0.05)))
                            return false;
                    } else {
                        if (!skipFirst && !spiralLeaf(A, prev))
                            return false;
                        if (!spiralLeaf(A, at(j / 10.0 + 0.05)))
                            return false;
                    }
                }
            }
        } else if (formation == 6) {
            const C34Matrix up = TurnUpInto(twig.direction);
            for (int32_t j = 0; j < N; ++j) {
                C34Matrix m;
                // The more leaves, the wider the tuft: the angle goes up to 18 degrees either way
                // for 4 leaves and up to 90 for 20. All the leaves share the twig's point.
                m.RotateX((Uniform() - 0.5) * pi * N / 20.0);
                m.RotateZ((Uniform() - 0.5) * pi * N / 20.0);
                m = Then(Then(m, UniformScale(1.0 - 0.5 * Uniform() * tw)), up);
                const C3dVector v = ThroughMatrix(m, C3dVector(0, 1, 0));
                if (AddLeaf(Scaled(v, s), twig.point) != kNoErr)
                    return false;
            }
        } else if (formation == 7) {
            const C3dVector d = Unit(twig.direction);
            for (int32_t j = 0; j < N; ++j) {
                // A straight chain of N pieces, each 2 leaf sizes long, with a leaf lying along
                // each from its start.
                const C3dVector a = Add(twig.point, Scaled(d, s * j)), b = Add(twig.point, Scaled(d, s * (j + 1)));
                if (!segment(a, b) || AddLeaf(Scaled(d, s), a) != kNoErr)
                    return false;
            }
        }
    }
    return true;
}

// Moves the working table into the data's elements, in order.
bool MoveIntoElements(C3dTreeData& data, std::vector<SOptimizerTinyObject>& table)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (!data.AddElement(table[i].object, uint32_t(data.elements.size()))) {
            // The refused entry and those after it are still owned here, while earlier ones
            // already belong to the data.
            for (size_t j = i; j < table.size(); ++j)
                delete table[j].object;
            table.clear();
            return false;
        }
    }
    // The pointers now belong to the data. Left in the table, they would be deleted by the next
    // Generate.
    table.clear();
    return true;
}

} // namespace

// The parameters of a tree made without any.
void SetNewTreeParms(C3dTreeParms& p)
{
    p.tag = C3dTreeParms::kTag;
    p.MaxBranchesPerSegment = p.MinBranchesPerSegment = 1;
    p.MinSegments = p.MaxSegments = 10;
    p.leafCount = 4;
    p.MinBranchAngle = 0.92;
    p.maxbranchangle = 1.6;
    p.branchstartwidth = 0.04;
    p.branchendwidth = 0.002;
    p.minbranchingwidth = 0.7;
    p.maxbranchingwidth = 0.9;
    p.randomness = 0.7;
    p.segmentDistribution = 1.0;
    p.leafSize = 0.04;
    p.LeafFormation = 5;
    // Generate sets rotation anew before the growth, so this value does not shape the tree it
    // makes.
    p.rotation = kGenPi / 1.5;
    p.gravity = 0.5;
    p.SetShapeCurve(C3dVector(0, 0.2, 0), C3dVector(0.65, 0.1, 0), C3dVector(0.65, 1, 0), C3dVector(0, 1, 0));
}

int32_t C3dTree::Generate(const C3dTreeParms* parms)
{
    // Objects still in the working tables were not handed to any data, so they are deleted here
    // before the tables are emptied.
    for (SOptimizerTinyObject& e : segmentTable)
        delete e.object;
    for (SOptimizerTinyObject& e : leafTable)
        delete e.object;
    segmentTable.clear();
    leafTable.clear();
    leafTableCount = 0;
    SetTreeData(nullptr);
    auto* data = new (std::nothrow) C3dTreeData;
    if (!data)
        return kErrOutOfMemory;
    if (!data->IsValid()) {
        // The tree has not taken the data yet, so it is deleted here; the failures after
        // SetTreeData leave it with the tree.
        delete data;
        return kErrOutOfMemory;
    }
    SetTreeData(data);
    if (C3dTreeDataTable* table = CurrentTreeDataTable())
        if (!table->InsertAt(table->Count(), data))
            return kErrOutOfMemory;
    cancelled_ = 0;
    try {
        data->skeletonVertices.reserve(6000);
        data->skeletonSegments.reserve(3000);
        data->elements.reserve(5000);
        data->twigs.reserve(3000);
        segmentTable.reserve(3000);
        leafTable.reserve(3000);
    } catch (...) {
        return kErrOutOfMemory;
    }
    data->gridSize[0] = data->gridSize[1] = data->gridSize[2] = C3dTreeData::kGridCells;
    C3dTreeParms& p = data->parms;
    // The same height as the first point of the outline in SetNewTreeParms, which is used when no
    // parameters are given.
    double distributionStart = 0.2;
    if (parms) {
        p.Assign(*parms);
        distributionStart = p.branchV1.y;
    } else {
        SetNewTreeParms(p);
        // Drawn before the keeper saves the state, so this one draw stays taken. If it were undone
        // as well, the next tree made without parameters could get the same seed.
        p.seed = CRandom::int32_(CRandom::gs);
    }
    CRandomStateKeeper keeper;
    CRandom::gs.SetSeed(p.seed);
    p.tag = C3dTreeParms::kTag;
    const int32_t m = p.DrawSegmentCount();
    if (parms && p.LeafMeshSet()) {
        data->SetLeafShape(p.LeafMeshSet());
    } else {
        CLeafMeshSet* leaf = nullptr;
        if (MakeDefaultLeafShape(leaf) != kNoErr || !leaf)
            return kErrOutOfMemory;
        data->SetLeafShape(leaf);
        p.SetLeafMeshSet(leaf);
        // The data and the parameters have been given the shape by now, so the reference from its
        // making is let go.
        CLeafMeshSet::Release(leaf);
    }
    // Replaces whatever the parameters held. GrowBranch uses it to turn successive branch points
    // off the trunk by a quarter circle, or not at all for formation 7.
    p.rotation = p.LeafFormation == 7 ? 0.0 : kGenPi / 2.0;

    CTreeGrowth growth(*this, *data);
    // The trunk is 2 long, rising from y = -1, and starts at three times the start width, 0.12 by
    // default.
    if (growth.GrowBranch(1, m, nullptr, C3dVector(0, -1, 0), C3dVector(0, 2, 0), 3.0 * p.branchstartwidth,
                          distributionStart) < 0)
        return kErrOutOfMemory;
    // Comes after the trunk because the base is linked to the first segment.
    if (growth.GrowRoots(C3dVector(0, -1, 0), 3.6 * p.branchstartwidth) < 0)
        return kErrOutOfMemory;
    // Taken now, so it counts the branches and roots but not the stems that PlaceLeaves adds.
    data->branchSegmentCount = int32_t(segmentTable.size());
    // Has to come before the leaves, since PlaceLeaves looks up each twig's segment in the data's
    // elements.
    if (!MoveIntoElements(*data, segmentTable))
        return kErrOutOfMemory;
    if (!growth.PlaceLeaves())
        return kErrOutOfMemory;
    // Segments go before leaves: the stored record and the segments' own indices both rely on this
    // order.
    if (!MoveIntoElements(*data, segmentTable) || !MoveIntoElements(*data, leafTable))
        return kErrOutOfMemory;
    data->primitiveCount = int32_t(data->elements.size());
    SetSegmentOwner(this);
    // Built last, when all the elements are in place.
    if (!data->BuildGrid())
        return kErrOutOfMemory;
    SetObjectFlags(kWorldBoundsStale | kFrameBoundsStale, this, true);
    return IsCancelled() ? kStatusCancelled : kNoErr;
}
