// What a user does to the window's controls, with real mouse and key events.
#pragma once

class QWidget;

// Shows the window and makes it the active one, so that focus and keys behave as on a desktop.
bool showAndActivate(QWidget* window);

// Brings a control into a state where changeByUser() changes it: a radio button that is
// already checked gets a sibling checked first. Other controls need nothing.
void prepareToChange(QWidget* control);

// One user change of a generator control: a click on a check box or radio button, or, for a
// numeric field, a click into it and one press of the Up arrow key.
void changeByUser(QWidget* control);
