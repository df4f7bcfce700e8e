-- QOR.OpenGLRenderer from a script: printing, fonts and their measures, string images, the
-- driver queries and the argument errors with their exact messages.
local function fails(message, ...)
    local result, text = ...
    assert(result == nil, "expected a failure: " .. message)
    assert(string.find(text, message, 1, true), "got: " .. tostring(text))
end

assert(string.find(tostring(renderer), "^QOR.OpenGLRenderer%(0x%x+%)$"), tostring(renderer))

local bold = renderer:CreateTextureFont("Tahoma", 12, true)
assert(bold, "bold is nil")
assert(bold:GetBold(), "not bold")
assert(not bold:GetItalic(), "italic")
local plain = renderer:CreateTextureFont("Tahoma", 12, 7)
assert(plain, "plain is nil")
assert(not plain:GetBold(), "plain is bold")
local vf = renderer:CreateVectorFont("Tahoma", 12)
assert(vf, "vector font")
assert(renderer:CreateFont(0, "Tahoma", 10))
assert(renderer:GetFont(0) and renderer:GetFont(1))

local advance = renderer:GetFontAdvance(0, "Hello")
assert(advance[1] > 10, advance[1])
assert(renderer:GetFontHeight(1)[1] > 0)
local w, h = renderer:GetStringImageSize(bold, "Hi")
assert(w > 5 and h > 5, w .. " " .. h)
local image = renderer:CreateStringImage(bold, "Hi")
assert(image and image:GetWidth() > 0)

assert(string.find(renderer:Version(), "^%d+%.%d+"))
assert(renderer:Vendor() == QOR.Renderer.RV_UNKNOWN)
assert(renderer:Acceleration() >= QOR.Renderer.AT_PARTIAL)
assert(renderer:ExtensionSupported("GL_ARB_vertex_program") == true)
assert(renderer:ExtensionSupported("GL_ARB_vertex") == false)
assert(renderer:DriverVersion() == "")
assert(renderer:SupportsRectTextures() == true)

fails("Renderer.GetFont(type): type is not a valid RendererFontType (number)", renderer:GetFont(2))
fails("Renderer.GetFontHeight(type): type is not a valid RendererFontType (number)",
      renderer:GetFontHeight(2))
fails("Renderer.GetFontAdvance(1 parameters): either GetFontAdvance(type,string) or " ..
      "GetFontAdvance(font,string) wrong number of parameters.", renderer:GetFontAdvance(0))
fails("Renderer.CreateTextureFont(name,size,bold,italic): size is not a number (no value)",
      renderer:CreateTextureFont("Tahoma"))
fails("Renderer.CreateFont(type,name,size,bold,italic): type is not a valid RendererFontType (number)",
      renderer:CreateFont(3, "Tahoma", 10))
fails("Renderer.CreateStringImage(font,text,color,background,multiply,alpha,alphaFont," ..
      "invertAlpha): font is not a valid QOR.TextureFont (userdata,string,no value,no value,no value,no value," ..
      "no value,no value)",
      renderer:CreateStringImage(renderer:GetFont(1), "x"))
fails("Renderer.CreateStringImage(font,text,color,background,multiply,alpha,alphaFont," ..
      "invertAlpha): alpha is not a valid boolean (userdata,string,userdata,userdata,boolean," ..
      "number,no value,no value)",
      renderer:CreateStringImage(bold, "x", QOR.ColorRGBA(1, 1, 1, 1), QOR.ColorRGBA(0, 0, 0, 0),
                                 false, 1))
fails("Renderer.ExtensionSupported(ext) does not receive enough parameters!",
      renderer:ExtensionSupported())
fails("Renderer.ExtensionSupported(ext) receives a string instead of a valid non-empty string!",
      renderer:ExtensionSupported(""))
fails("Renderer.VRAM() cannot obtain VRAM information from the graphics card!", renderer:VRAM())

-- Functions that take a renderer take the active back end's.
local solid = QOR.SolidText("Hi", renderer, "DejaVu Sans", 12)
assert(solid, "no text for the OpenGL renderer")
assert(solid:GetRenderer() == renderer, tostring(solid:GetRenderer()))
solid:SetRenderer(renderer)
fails("Invalid call to SolidText(text,renderer,..): renderer is not a valid Renderer (table)",
      QOR.SolidText("Hi", {}, "DejaVu Sans", 12))
