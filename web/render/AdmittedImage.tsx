// A picture element for an address someone else chose (a library file, a template's picture, a
// slide's background): the element gets the address only once it is told drawable.
import type { ImgHTMLAttributes } from "react";
import { usePicturesTold } from "../content/pictureCost";
import { drawablePicture } from "../content/bitmapBound";

export function AdmittedImage({ src, alt = "", ...rest }: ImgHTMLAttributes<HTMLImageElement> & { src?: string }) {
  usePicturesTold();
  const url = drawablePicture(src ?? "");
  return <img {...rest} alt={alt} src={url || undefined} />;
}
