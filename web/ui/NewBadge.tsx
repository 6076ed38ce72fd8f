// The green "new" pill on a button's corner; the parent must be positioned.
import { motion } from "framer-motion";

export function NewBadge() {
  return (
    <motion.span
      initial={{ scale: 0 }}
      animate={{ scale: 1 }}
      transition={{ type: "spring", stiffness: 500, damping: 22 }}
      className="pointer-events-none absolute -top-1.5 -left-1.5 z-10 rounded-full bg-emerald-500 px-1.5 py-px text-[9px] font-bold leading-tight text-white shadow-sm ring-2 ring-background"
    >
      جديد
    </motion.span>
  );
}
