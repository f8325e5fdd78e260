#pragma once
// The kinds of the matrix family and of the vectors it transforms, as traits and concepts, so
// that members can take any operand of the family without the other headers.
//
//   C34Matrix, C34MatrixR     affine 3x4, packed: four rows of three (double, float)
//   C34MatrixAL, C34MatrixAR  affine 3x4, row-aligned: four rows of four, column 3 not part of
//                             the value (double, float)
//   C44MatrixT<T>             full 4x4 (T = double or float)
//
// In a product an affine operand reads as the 4x4 whose column 3 is (0, 0, 0, 1).

#include <concepts>
#include <type_traits>
#include <utility>

class C34Matrix;
class C34MatrixR;
class C34MatrixAL;
class C34MatrixAR;
template <class T> class C44MatrixT;
class w3dCQuatL;
class w3dCQuatR;

namespace matfam {

template <class M> struct SKind {
    static constexpr bool kMatrix = false;
};
template <class E, bool Affine, bool Aligned> struct SKindOf_ {
    using Element = E;
    static constexpr bool kMatrix = true;
    static constexpr bool kAffine = Affine;
    static constexpr bool kAligned = Aligned;  // rows of four in storage
};
template <> struct SKind<C34Matrix> : SKindOf_<double, true, false> {};
template <> struct SKind<C34MatrixR> : SKindOf_<float, true, false> {};
template <> struct SKind<C34MatrixAL> : SKindOf_<double, true, true> {};
template <> struct SKind<C34MatrixAR> : SKindOf_<float, true, true> {};
template <class T> struct SKind<C44MatrixT<T>> : SKindOf_<T, false, true> {};

template <class M> concept Matrix = SKind<M>::kMatrix;
template <class M> concept Affine = Matrix<M> && SKind<M>::kAffine;
template <class M> concept Full44 = Matrix<M> && !SKind<M>::kAffine;
template <class M> concept Packed = Affine<M> && !SKind<M>::kAligned;
template <Matrix M> using ElementOf = typename SKind<M>::Element;

// Vectors: three components x, y, z, or four with w; double or float.
template <class V> using ComponentOf = std::remove_cvref_t<decltype(std::declval<const V&>().x)>;
template <class V> concept Vector4 = requires(const V& v) {
    v.x;
    v.w;
};
template <class V> concept Vector3 = requires(const V& v) {
    v.x;
    v.y;
    v.z;
} && !Vector4<V>;
template <class V> concept AnyVector = Vector3<V> || Vector4<V>;
template <class A, class B> concept SamePrecision = std::same_as<ComponentOf<A>, ComponentOf<B>>;

}  // namespace matfam
