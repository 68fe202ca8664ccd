import "./theme.css";
import { startApp } from "../ui/start";

startApp();
