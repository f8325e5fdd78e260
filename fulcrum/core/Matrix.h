/*
 * Gives three matrix sizes one shared set of entrywise arithmetic, products and transposition
 * through the base CMatrixOps_, which each class inherits with itself as M. The base holds no
 * data: it reaches the floats declared in the derived class through the member pointer lists in
 * CMatrixParts_, whose order gives every index its meaning. The classes add constructors, row and
 * column access and determinants. For 3x3 and 4x4, Inverse takes the cofactors, transposes them
 * and scales by the reciprocal determinant, while 2x2 writes the result out directly.
 */
#pragma once
// The framework's float matrices C22Matrix, C33Matrix and C44Matrix, stored row by row from m00.
//
// Points and directions are row vectors on the left: v' = v x M, so A x B applies A first.
// In a C44Matrix the translation is row 3. Sums and products are computed in double and stored
// as float. No inverse tests for a zero determinant: a singular matrix gives infinite or NaN
// entries.

#include "fulcrum/core/MemberList.h"
#include "fulcrum/core/Vector.h"

#include <array>
#include <cstdint>

class C22Matrix;
class C33Matrix;
class C44Matrix;

// The entries of each matrix type, row by row.
template <class M> struct CMatrixParts_;

// M must be the class that derives from this base, since self() casts down without a check. N is
// the side length, and the list for M must hold N * N entries.
template <class M, int N> class CMatrixOps_ {
    M& self() { return static_cast<M&>(*this); }
    const M& self() const { return static_cast<const M&>(*this); }
    static constexpr const auto& parts() { return CMatrixParts_<M>::kMembers; }
    template <class F> static void forParts(F&& f) { ForEachMember_<CMatrixParts_<M>::kMembers>(f); }
    // The index is a template argument, so the entry is chosen at compile time; At does the same
    // lookup with run-time indices.
    template <size_t I> float& get_() { return MemberAt_<CMatrixParts_<M>::kMembers, I>(self()); }
    template <size_t I> float get_() const { return MemberAt_<CMatrixParts_<M>::kMembers, I>(self()); }

    // Replaces each entry e by f(e) in place and returns the matrix itself, so that the operators
    // below can return the call directly.
    template <class F> M& each(F f)
    {
        forParts([&](auto p) { self().*p.value = f(self().*p.value); });
        return self();
    }

public:
    static constexpr int kSize = N;

    // Points at m00 inside this matrix, so writes through it change the matrix and it must not
    // outlive it.
    float* Access() { return &get_<0>(); }
    const float* Access() const { return &MemberAt_<CMatrixParts_<M>::kMembers, 0>(self()); }
    // Neither index is checked. In a 3x3 matrix At(1, 2) is entry 5, m12, but At(0, 3) is entry 3
    // and silently lands on m10; row * N + col must stay below N * N.
    float& At(int row, int col) { return self().*parts()[row * N + col]; }
    float At(int row, int col) const { return self().*parts()[row * N + col]; }

    // Needed for an all-zero start, because a default-constructed matrix is the identity.
    M& Zero() { return each([](float) { return 0.0f; }); }
    M& Identity()
    {
        ForEachIndex_<N * N>([&](auto e) {
            constexpr size_t i = decltype(e)::value;
            // An entry is on the diagonal when its row i / N equals its column i % N: for N = 3, i
            // = 4 gives 1 and 1, i = 5 gives 1 and 2.
            get_<i>() = i / N == i % N ? 1.0f : 0.0f;
        });
        return self();
    }

    M& operator+=(const M& m)
    {
        forParts([&](auto p) { self().*p.value += m.*p.value; });
        return self();
    }
    M& operator-=(const M& m)
    {
        forParts([&](auto p) { self().*p.value -= m.*p.value; });
        return self();
    }
    // The product is built in a separate matrix before the assignment, so m may be this same
    // matrix. The old transform is applied first, then m.
    M& operator*=(const M& m) { return self() = self() * m; }
    M& operator*=(float s) { return each([s](float e) { return e * s; }); }
    M& operator/=(float s) { return each([s](float e) { return e / s; }); }

    // The left operand is taken by value in these operators, so the compound assignment changes a
    // copy and the caller's matrix stays as it was.
    friend M operator+(M a, const M& b) { return a += b; }
    friend M operator-(M a, const M& b) { return a -= b; }
    // Adds s to all entries, not just to the diagonal.
    friend M operator+(M a, float s) { return a.each([s](float e) { return e + s; }); }
    friend M operator+(float s, M a) { return a + s; }
    friend M operator-(M a, float s) { return a.each([s](float e) { return e - s; }); }
    friend M operator*(M a, float s) { return a *= s; }
    friend M operator*(float s, M a) { return a *= s; }
    friend M operator/(M a, float s) { return a /= s; }
    friend M operator*(const M& a, const M& b)
    {
        // Starts as the identity, but all N * N entries are overwritten below. Being separate from
        // a and b, it lets both operands be the same matrix.
        M r;
        ForEachIndex_<N * N>([&](auto e) {
            constexpr size_t row = decltype(e)::value / N, col = decltype(e)::value % N;
            double sum = 0;
            ForEachIndex_<N>([&](auto k) {
                constexpr size_t kk = decltype(k)::value;
                // Row of a times column of b. Widening one factor makes the whole product double.
                // With a = (1, 2; 3, 4) and b = (5, 6; 7, 8), e = 1 means row 0, column 1: 1 * 6 +
                // 2 * 8 = 22.
                sum += double(a.template get_<row * N + kk>()) * b.template get_<kk * N + col>();
            });
            r.template get_<decltype(e)::value>() = float(sum);
        });
        return r;
    }
    // Exact comparison without a tolerance: results that differ by rounding are unequal, a NaN
    // entry makes a matrix unequal to itself, and 0 equals -0.
    friend bool operator==(const M& a, const M& b)
    {
        return AllMembers_<CMatrixParts_<M>::kMembers>([&](auto p) { return a.*p.value == b.*p.value; });
    }

    M Transpose() const
    {
        M r;
        ForEachIndex_<N * N>([&](auto e) {
            constexpr size_t i = decltype(e)::value;
            // Entry i sits at row i / N, column i % N, and moves to the swapped position. For N =
            // 3, i = 5 is m12 and goes to 2 * 3 + 1 = 7, which is m21.
            r.template get_<(i % N) * N + i / N>() = get_<i>();
        });
        return r;
    }
};

class C22Matrix : public CMatrixOps_<C22Matrix, 2> {
public:
    float m00 = 1, m01 = 0;
    float m10 = 0, m11 = 1;

    C22Matrix() = default;
    // Only the diagonal is set; the off-diagonal entries keep their 0 initializers, so an argument
    // of 0 gives the zero matrix.
    explicit C22Matrix(float s) : m00(s), m11(s) {}
    C22Matrix(float a00, float a01, float a10, float a11) : m00(a00), m01(a01), m10(a10), m11(a11) {}
    C22Matrix(const C2Vector& row0, const C2Vector& row1)
        : m00(row0.x), m01(row0.y), m10(row1.x), m11(row1.y) {}

    // A writable view of the row inside the matrix, not a copy as from Row0. It needs C2Vector to
    // be laid out as two adjacent floats, and m00, m01 to stay next to each other.
    C2Vector* Row0AsVec2() { return reinterpret_cast<C2Vector*>(&m00); }
    C2Vector* Row1AsVec2() { return reinterpret_cast<C2Vector*>(&m10); }
    C2Vector Row0() const { return C2Vector(m00, m01); }
    C2Vector Row1() const { return C2Vector(m10, m11); }
    C2Vector Col0() const { return C2Vector(m00, m10); }
    C2Vector Col1() const { return C2Vector(m01, m11); }

    float Determinant() const { return float(double(m11) * m00 - double(m10) * m01); }
    C22Matrix Inverse() const
    {
        float k = float(1.0 / Determinant());
        // Swaps the diagonal, negates the rest and scales. For (4, 7; 2, 6) the determinant is 10,
        // k is 0.1 and the result is (0.6, -0.7; -0.2, 0.4).
        return C22Matrix(m11 * k, -m01 * k, -m10 * k, m00 * k);
    }
};

class C33Matrix : public CMatrixOps_<C33Matrix, 3> {
public:
    float m00 = 1, m01 = 0, m02 = 0;
    float m10 = 0, m11 = 1, m12 = 0;
    float m20 = 0, m21 = 0, m22 = 1;

    C33Matrix() = default;
    explicit C33Matrix(float s) : m00(s), m11(s), m22(s) {}
    C33Matrix(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
              float a22)
        : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}
    C33Matrix(const C3Vector& r0, const C3Vector& r1, const C3Vector& r2)
        : C33Matrix(r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z) {}

    // Writable views into the matrix, which rely on C3Vector being three adjacent floats; Row0 to
    // Row2 return copies instead.
    C3Vector* Row0AsVec3() { return reinterpret_cast<C3Vector*>(&m00); }
    C3Vector* Row1AsVec3() { return reinterpret_cast<C3Vector*>(&m10); }
    C3Vector* Row2AsVec3() { return reinterpret_cast<C3Vector*>(&m20); }
    C3Vector Row0() const { return C3Vector(m00, m01, m02); }
    C3Vector Row1() const { return C3Vector(m10, m11, m12); }
    C3Vector Row2() const { return C3Vector(m20, m21, m22); }
    C3Vector Col0() const { return C3Vector(m00, m10, m20); }
    C3Vector Col1() const { return C3Vector(m01, m11, m21); }
    C3Vector Col2() const { return C3Vector(m02, m12, m22); }

    float Determinant() const;
    C33Matrix Cofactors() const;
    // The transposition matters: entry (i, j) of the inverse comes from cofactor (j, i).
    C33Matrix Adjoint() const { return Cofactors().Transpose(); }
    // With 2, 4, 5 on the diagonal the determinant is 40 and the cofactors there are 20, 10, 8;
    // scaled by 1 / 40 they give 0.5, 0.25, 0.2.
    C33Matrix Inverse() const { return Adjoint() * float(1.0 / Determinant()); }

protected:
    static double Det(double a, double b, double c, double d) { return a * d - b * c; }
};

class C44Matrix : public CMatrixOps_<C44Matrix, 4> {
public:
    float m00 = 1, m01 = 0, m02 = 0, m03 = 0;
    float m10 = 0, m11 = 1, m12 = 0, m13 = 0;
    float m20 = 0, m21 = 0, m22 = 1, m23 = 0;
    float m30 = 0, m31 = 0, m32 = 0, m33 = 1;

    C44Matrix() = default;
    // s on the diagonal but 1 in m33.
    explicit C44Matrix(float s) : m00(s), m11(s), m22(s) {}
    C44Matrix(float a00, float a01, float a02, float a03, float a10, float a11, float a12,
              float a13, float a20, float a21, float a22, float a23, float a30, float a31,
              float a32, float a33)
        : m00(a00), m01(a01), m02(a02), m03(a03), m10(a10), m11(a11), m12(a12), m13(a13),
          m20(a20), m21(a21), m22(a22), m23(a23), m30(a30), m31(a31), m32(a32), m33(a33) {}
    // Embeds the 3x3 block with no translation: row 3 and column 3 are those of the identity.
    explicit C44Matrix(const C33Matrix& m)
        : C44Matrix(m.m00, m.m01, m.m02, 0, m.m10, m.m11, m.m12, 0, m.m20, m.m21, m.m22, 0, 0, 0, 0, 1) {}
    C44Matrix(const C3Vector& r0, const C3Vector& r1, const C3Vector& r2)
        : C44Matrix(C33Matrix(r0, r1, r2)) {}
    C44Matrix(const C4Vector& r0, const C4Vector& r1, const C4Vector& r2, const C4Vector& r3)
        : C44Matrix(r0.x, r0.y, r0.z, r0.w, r1.x, r1.y, r1.z, r1.w, r2.x, r2.y, r2.z, r2.w, r3.x,
                    r3.y, r3.z, r3.w) {}
    // Drops row 3 and column 3, so the translation is lost. The conversion is implicit, but a
    // C3Vector times a C44Matrix still picks the exact overload and keeps the translation.
    operator C33Matrix() const { return C33Matrix(m00, m01, m02, m10, m11, m12, m20, m21, m22); }

    // The three-component views leave the fourth entry of their row alone; Row3AsVec3 gives write
    // access to the translation.
    C3Vector* Row0AsVec3() { return reinterpret_cast<C3Vector*>(&m00); }
    C3Vector* Row1AsVec3() { return reinterpret_cast<C3Vector*>(&m10); }
    C3Vector* Row2AsVec3() { return reinterpret_cast<C3Vector*>(&m20); }
    C3Vector* Row3AsVec3() { return reinterpret_cast<C3Vector*>(&m30); }
    C4Vector* Row0AsVec4() { return reinterpret_cast<C4Vector*>(&m00); }
    C4Vector* Row1AsVec4() { return reinterpret_cast<C4Vector*>(&m10); }
    C4Vector* Row2AsVec4() { return reinterpret_cast<C4Vector*>(&m20); }
    C4Vector* Row3AsVec4() { return reinterpret_cast<C4Vector*>(&m30); }
    C4Vector Row0() const { return C4Vector(m00, m01, m02, m03); }
    C4Vector Row1() const { return C4Vector(m10, m11, m12, m13); }
    C4Vector Row2() const { return C4Vector(m20, m21, m22, m23); }
    C4Vector Row3() const { return C4Vector(m30, m31, m32, m33); }
    C4Vector Col0() const { return C4Vector(m00, m10, m20, m30); }
    C4Vector Col1() const { return C4Vector(m01, m11, m21, m31); }
    C4Vector Col2() const { return C4Vector(m02, m12, m22, m32); }
    C4Vector Col3() const { return C4Vector(m03, m13, m23, m33); }

    float Determinant() const;
    C44Matrix Cofactors() const;
    C44Matrix Adjoint() const { return Cofactors().Transpose(); }
    // A pure translation with m30 = 5 has determinant 1 and cofactor (0, 3) equal to -5, which the
    // transposition puts in m30 of the inverse.
    C44Matrix Inverse() const { return Adjoint() * float(1.0 / Determinant()); }

    // A direction: v times the upper-left 3x3 block, the translation ignored.
    static C3Vector mul3v33m_(const C3Vector& v, const C44Matrix& m);

protected:
    // The determinant of the 3x3 matrix with rows (a, b, c), (d, e, f), (g, h, i).
    static double Det(double a, double b, double c, double d, double e, double f, double g,
                      double h, double i)
    {
        return b * f * g + a * e * i + c * d * h - g * e * c - i * b * d - h * f * a;
    }
};

// The lists follow the classes because taking a member's address needs the class to be defined.
template <> struct CMatrixParts_<C22Matrix> {
    // A pointer's position is its index row * N + col. Swapping two names would still compile but
    // change At, Identity, Transpose and the products.
    static constexpr std::array kMembers{&C22Matrix::m00, &C22Matrix::m01, &C22Matrix::m10,
                                         &C22Matrix::m11};
};
template <> struct CMatrixParts_<C33Matrix> {
    static constexpr std::array kMembers{&C33Matrix::m00, &C33Matrix::m01, &C33Matrix::m02,
                                         &C33Matrix::m10, &C33Matrix::m11, &C33Matrix::m12,
                                         &C33Matrix::m20, &C33Matrix::m21, &C33Matrix::m22};
};
template <> struct CMatrixParts_<C44Matrix> {
    // Row 3 starts at index 12, so m30 must be the thirteenth name.
    static constexpr std::array kMembers{
        &C44Matrix::m00, &C44Matrix::m01, &C44Matrix::m02, &C44Matrix::m03,
        &C44Matrix::m10, &C44Matrix::m11, &C44Matrix::m12, &C44Matrix::m13,
        &C44Matrix::m20, &C44Matrix::m21, &C44Matrix::m22, &C44Matrix::m23,
        &C44Matrix::m30, &C44Matrix::m31, &C44Matrix::m32, &C44Matrix::m33};
};

// Row vectors times matrices.
C2Vector operator*(const C2Vector& v, const C22Matrix& m);
C3Vector operator*(const C3Vector& v, const C33Matrix& m);
C4Vector operator*(const C4Vector& v, const C44Matrix& m);
// A point: (x, y, z, 1) x M, keeping the first three results.
C3Vector operator*(const C3Vector& v, const C44Matrix& m);
