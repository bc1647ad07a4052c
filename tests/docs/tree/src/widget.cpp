/*
 * Turning a widget reads and changes no state and always yields 0.
 */
#include "widget.h"

int CWidget::Turn()
{
    return 0;
}
