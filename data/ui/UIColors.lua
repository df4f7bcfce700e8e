-- The program's default interface look: the name of the style folder whose images the default
-- styles read, and the colours of the interface. Scripts may replace either before the first
-- window opens, or change single colours later.

QOR.UIStyleName = "Graphite"

local C = QOR.ColorRGBA

QOR.UIColors = {
    -- Text.
    fontcolor = C(0.10, 0.11, 0.13, 1.0),
    fontdisabledcolor = C(0.52, 0.54, 0.57, 1.0),
    fontscrollcolor = C(0.10, 0.11, 0.13, 1.0),
    fonttextdisabledcolor = C(0.45, 0.47, 0.50, 1.0),
    tabcolor = C(0.10, 0.11, 0.13, 1.0),
    tabinactivecolor = C(0.38, 0.40, 0.44, 1.0),
    -- Surfaces and selections.
    background = C(0.84, 0.85, 0.87, 1.0),
    selectioncolor = C(0.23, 0.47, 0.78, 0.45),
    -- The shading of drawn frames: added above and left (hi, src), taken away below and
    -- right (lo, dst) and for the well's shadow (shd).
    hicolor = C(0.12, 0.12, 0.12, 0.0),
    locolor = C(0.18, 0.18, 0.18, 0.0),
    srccolor = C(0.06, 0.06, 0.06, 0.0),
    dstcolor = C(0.10, 0.10, 0.10, 0.0),
    shdcolor = C(0.30, 0.30, 0.30, 0.0),
    -- The 3D view's icons and background.
    iconbasecolor = C(0.80, 0.82, 0.85, 1.0),
    iconhovercolor = C(1.00, 1.00, 1.00, 1.0),
    iconclickcolor = C(0.45, 0.68, 1.00, 1.0),
    spatialcolor = C(0.22, 0.24, 0.27, 1.0),
}
