// A picture element for an address someone else chose (a library file, a template's picture, a
// slide's background): the element gets the address only once it is told drawable.
import type { ImgHTMLAttributes } from "react";
import { useAdmittedPicture } from "../content/pictureCost";

export function AdmittedImage({ src, alt = "", ...rest }: ImgHTMLAttributes<HTMLImageElement> & { src?: string }) {
  const url = useAdmittedPicture(src);
  return <img {...rest} alt={alt} src={url || undefined} />;
}
