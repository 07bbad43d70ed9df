#pragma once

namespace tarvo::sim {

// Sine, cosine, arc tangent and hypotenuse built only from +, -, *, / and
// sqrt, which IEEE 754 rounds the same way everywhere. The C libraries'
// versions differ in their last bits between glibc, the Windows runtimes and
// macOS, and the flight model feeds its results back into its state, so over
// an hour of traffic such bits would change the bytes a seed gives. Accurate
// to about 1e-15, which is far below anything a frame can carry.
// (tarvo_sim is built with -ffp-contract=off, so no compiler fuses a * b + c.)
double stableSin(double radians);
double stableCos(double radians);
// The angle of (x, y) from the positive x axis, in (-pi, pi], like atan2(y, x).
double stableAtan2(double y, double x);
double stableHypot(double x, double y);

} // namespace tarvo::sim
