#pragma once

class QWidget;

// The translucent picture that the progress and finished pages lay between their own page
// picture and their content.
class PageBackground
{
public:
    // Makes the layer as a child of `background`, covering it, beneath its other children.
    static QWidget *create(QWidget *background);
};
