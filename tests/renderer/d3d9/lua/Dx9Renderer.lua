-- QOR.Dx9Renderer from a script: printing and the box, fonts and their measures, string
-- images, this back end's driver answers and the argument errors with their exact messages.
local function fails(message, ...)
    local result, text = ...
    assert(result == nil, "expected a failure: " .. message)
    assert(string.find(text, message, 1, true), "got: " .. tostring(text))
end

assert(string.find(tostring(renderer), "^QOR.Dx9Renderer%(0x%x+%)$"), tostring(renderer))
assert(rawequal(renderer, again), "pushing twice gives the same box")
assert(tostring(QOR.Dx9Renderer) == "class QOR.Dx9Renderer", tostring(QOR.Dx9Renderer))
assert(QOR.Dx9Renderer() == nil, "scripts cannot make renderers")

local bold = renderer:CreateTextureFont("Tahoma", 12, true)
assert(bold and bold:GetBold() and not bold:GetItalic(), "bold texture font")
assert(renderer:CreateTextureFont("Tahoma", 12, true) == bold, "the cache gives the same font")
assert(renderer:CreateVectorFont("Tahoma", 12), "vector font")
assert(renderer:CreateFont(1, "Tahoma", 10, false, true):GetItalic(), "italic vector font")
assert(renderer:GetFont(0) and renderer:GetFont(1))

local advance = renderer:GetFontAdvance(0, "Hello")
assert(advance[1] > 10, advance[1])
assert(renderer:GetFontAdvance(bold, "Hello")[1] >= advance[1])
assert(renderer:GetFontHeight(1)[1] > 0)
local w, h = renderer:GetStringImageSize(bold, "Hi")
assert(w > 5 and h > 5, w .. " " .. h)
local image = renderer:CreateStringImage(bold, "Hi")
assert(image and image:GetWidth() > 0, "string image")

assert(renderer:Version() == "(unknown)")
assert(renderer:Vendor() == renderer:Vendor() and type(renderer:Vendor()) == "number")
assert(renderer:Acceleration() >= QOR.Renderer.AT_NONE)
assert(renderer:ExtensionSupported("GL_ARB_vertex_program") == true)
assert(renderer:ExtensionSupported() == true)
assert(renderer:ExtensionSupported(42) == true)
assert(renderer:DriverVersion() == "")
assert(type(renderer:SupportsRectTextures()) == "boolean")
local total, found = renderer:VRAM()
if total ~= nil then
    assert(total >= found and found > 0, tostring(total) .. " " .. tostring(found))
else
    assert(string.find(found, "Renderer.VRAM() cannot obtain VRAM information from the graphics card!",
                       1, true), found)
end

fails("Renderer.GetFont(type): type is not a number (table)", renderer:GetFont({}))
fails("Renderer.GetFont(type): type is not a valid RendererFontType (number)", renderer:GetFont(2))
fails("Renderer.GetFontAdvance(1 parameters): either GetFontAdvance(type,string) or " ..
      "GetFontAdvance(font,string) wrong number of parameters.", renderer:GetFontAdvance(0))
fails("Renderer.GetFontAdvance(type,string): string is not a valid string (table)",
      renderer:GetFontAdvance(0, {}))
fails("Renderer.GetFontAdvance(type,string): type is not a valid RendererFontType (number)",
      renderer:GetFontAdvance(5, "x"))
fails("Renderer.GetFontAdvance(font,string): font is not a valid QOR.Font (boolean)",
      renderer:GetFontAdvance(true, "x"))
fails("Renderer.CreateFont(type,name,size,bold,italic): type is not a number (nil)",
      renderer:CreateFont(nil, "Tahoma", 10))
fails("Renderer.CreateFont(type,name,size,bold,italic): type is not a valid RendererFontType (number)",
      renderer:CreateFont(2, "Tahoma", 10))
fails("Renderer.CreateFont(type,name,size,bold,italic): name is not a valid string (number)",
      renderer:CreateFont(0, 5, 10))
fails("Renderer.CreateFont(type,name,size,bold,italic): size is not a number (no value)",
      renderer:CreateFont(0, "Tahoma"))
fails("Renderer.CreateStringImage(font,text,color,background,multiply,alpha,alphaFont," ..
      "invertAlpha): font is not a valid QOR.Font (number,string,no value,no value,no value," ..
      "no value,no value,no value)", renderer:CreateStringImage(1, "x"))
fails("Renderer.CreateStringImage(font,text,color,background,multiply,alpha,alphaFont," ..
      "invertAlpha): font is not a valid QOR.TextureFont (userdata,string,no value,no value," ..
      "no value,no value,no value,no value)", renderer:CreateStringImage(renderer:GetFont(1), "x"))
fails("Renderer.CreateStringImage(font,text,color,background,multiply,alpha,alphaFont," ..
      "invertAlpha): color is not a valid QOR.ColorRGBA (userdata,string,number,no value," ..
      "no value,no value,no value,no value)", renderer:CreateStringImage(bold, "x", 3))
fails("Renderer.GetStringImageSize(font,text): font is not a valid QOR.TextureFont (userdata,string)",
      renderer:GetStringImageSize(renderer:GetFont(1), "x"))
fails("Renderer.GetStringImageSize(font,text): text is not a valid string (userdata,nil)",
      renderer:GetStringImageSize(bold, nil))
