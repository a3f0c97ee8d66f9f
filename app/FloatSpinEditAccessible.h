// What a screen reader is told of a FloatSpinEdit: a spin button with a value.
//
// The field's edit takes the focus, so the edit is what a screen reader announces. Left to Qt it
// is a plain text field inside a frame, and the reader knows nothing of the number, its range or
// its step. Here the edit speaks for the whole field: role spin button, the value as a number
// with the field's minimum, maximum and increment, and the text as it is typed (caret, selection,
// editing), as a native spin button does.
#pragma once

// Has Qt ask this file for the accessible interface of every FloatSpinEdit's edit. Called by the
// field itself; installing more than once installs once.
void installFloatSpinEditAccessibility();
