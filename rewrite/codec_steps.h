// Inside the rewriting chain: the codec's small steps that the rewriter run
// takes on the line (inline, in rewrite/codec.cpp) and that the stages one
// by one (the step chain of tests/support/step_chain.h) take on the cut
// pieces through these out-of-line forms, so that both read and write by the
// same rule.
#pragma once

namespace tavrin::codec {

// Whether the first character of a longitude's prefix, its blanks trimmed,
// is its hemisphere mark (E, W, + or -); a prefix without one gets the
// mark E. Raises nothing.
bool isLongitudeMark(char first);

// How many of the longitude's degree digits come off the end of its prefix:
// by the value read rather than by the digits written ('E011' keeps 'E0');
// zero degrees take one '0' (`endsInZero`: the prefix's last character), so
// that 'E000' keeps its width. Raises nothing.
int degreeDigitsToRemove(float degrees, bool endsInZero);

// A number as the program writes it, without the sign column's blank, put
// at `out` (with room for kSingleTextSize characters). Minutes and seconds
// (`minutesOrSeconds`) get the "0" that singleToText leaves out before the
// point of a fraction and are never written in exponent form (below 0.1 in
// magnitude, the only ones that can be, they are written plainly, cut after
// the seventh place). Gives the end. Raises nothing.
char* putNumber(char* out, float value, bool minutesOrSeconds);

// Seconds as the program writes them: putNumber's minutes-or-seconds form
// cut after four decimals, rather than rounded (to six characters when the
// point stands second, else to seven). Gives the end. Raises nothing.
char* putSeconds(char* out, float value);

}  // namespace tavrin::codec
